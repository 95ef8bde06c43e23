// Sprite helpers.
#include "core/Texture.h"

std::shared_ptr<Sprite> Sprite::FromTexture(std::shared_ptr<Texture> texture) {
    auto s = std::make_shared<Sprite>();
    if (texture) {
        s->width = static_cast<float>(texture->width);
        s->height = static_cast<float>(texture->height);
        s->name = texture->name;
    }
    s->texture = std::move(texture);
    return s;
}
