// The part of finishing a download that does not depend on how it was fetched.
#include "platform/web/DownloadAnswer.h"

#include <cstdint>
#include <span>

#include "platform/image/ImageDecoder.h"

// Turns a completed HTTP answer into the final state of its request, sorting first by status, then
// by kind, and decoding images within the given limits.
void FillFromAnswer(WebRequest& request, long status, std::string body, size_t imageBytes, size_t maxPixels) {
    request.done = true;
    request.httpStatus = status;
    if (status < 200 || status >= 300) {
        request.error = "HTTP " + std::to_string(status);
        if (request.kind == WebRequest::Kind::Text) request.text = std::move(body);
        return;
    }
    if (request.kind == WebRequest::Kind::Text) {
        request.text = std::move(body);
        return;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    DecodedImage image = ImageDecoder::Decode(std::span<const uint8_t>(bytes, body.size()),
                                              ImageDecodeLimits{imageBytes, maxPixels}, request.url);
    // A missing texture is the sign of failure; limitHit then separates an image over the limits
    // from one that could not be decoded.
    if (!image.texture) {
        request.networkError = image.limitHit;
        request.error = std::move(image.error);
        return;
    }
    // Assigned before the next line, which moves the texture out of the result.
    request.texture = image.texture;
    request.sprite = Sprite::FromTexture(std::move(image.texture));
}
