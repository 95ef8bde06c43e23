// What an HTTP answer becomes on its request, whichever transport fetched it (libcurl on the
// desktop, the browser's fetch on the web): the same status rule, text kept, image decoded.
#pragma once
#include <cstddef>
#include <string>

#include "core/IWebClient.h"

// Fills `request` from an answer that did arrive: a status outside 2xx is an error (a text
// request keeps the body, which often says why); a text answer keeps its body; an image answer
// is decoded under `imageBytes` and `maxPixels`, and one over those limits counts with the
// refused transfers (networkError) while a broken one is an answer we could not use.
void FillFromAnswer(WebRequest& request, long status, std::string body, size_t imageBytes, size_t maxPixels);
