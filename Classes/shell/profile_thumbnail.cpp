/*
 * Draws a user's face under a placeholder sprite: a photo or built-in picture clipped by the mask,
 * with the frame over it, in one container centred on the sprite. createProfileThumbnail asks
 * avatarElegido for the chosen picture, then the local store for a thumbnail, and falls back on
 * avatarPorId, so a known user without a usable photo still gets a face. The picture numbers run
 * from 1 to kAvatares, and 0 means that none was chosen. The chosen picture comes from the session
 * cache, so a drawn face does not follow later changes until it is drawn again.
 */
#include "shell/profile_thumbnail.h"

#include "engine/clipping_node.h"
#include "engine/director.h"
#include "engine/sprite.h"
#include "qjson/json.h"
#include "rules/colores.h"
#include "rules/quindal.h"
#include "shell/nb.h"
#include "shell/profile_photos.h"

namespace velmorix {
namespace {

engine::Node* centredContainer(const engine::Size& size) {
    engine::Node* container = engine::Node::create();
    container->setContentSize(size);
    container->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    container->setScale(kProfileContainerScale);
    return container;
}

// Missing, malformed and out-of-range numbers all become 0, so callers can test the result as a
// yes or no: 40 is kept, 41 and -1 give 0.
int avatarDe(const rapidjson::Value* record) {
    if (!record || !record->IsObject()) return 0;
    const long long n = qjson::lenientInt(*record, "avatar").value_or(0);
    return n >= 1 && n <= kAvatares ? static_cast<int>(n) : 0;
}

}  // namespace

std::string avatarPicture(int avatar) {
    return "avatars" + std::to_string(avatar) + ".png";
}

int avatarElegido(const std::string& uid, const rapidjson::Value* entry) {
    if (uid.empty()) return 0;
    nb* cache = nb::sharedInstance();
    // The player's own record and the friends' are fresher than a match's entries.
    const rapidjson::Value* me = cache->getMe();
    // A record found here or among the friends ends the search even when it names no picture, so
    // an older match entry cannot bring back a choice that is gone. The given entry is taken to be
    // about uid; its own "uid" is not compared.
    if (me && qjson::lenientText(*me, "uid") == uid) return avatarDe(me);
    if (const rapidjson::Value* amigo = cache->getFriend(uid)) return avatarDe(amigo);
    if (int n = avatarDe(entry)) return n;
    for (const rapidjson::Value* partida : cache->getPartidas())
        for (const char* color : quindal::kColorNames) {
            auto it = partida->FindMember(color);
            if (it != partida->MemberEnd() && it->value.IsObject() &&
                qjson::lenientText(it->value, "uid") == uid)
                if (int n = avatarDe(&it->value)) return n;
        }
    return 0;
}

int avatarPorId(const std::string& uid) {
    // FNV-1a: the same id gives the same picture on every device.
    uint32_t h = 2166136261u;
    // The 32-bit product wraps on purpose, and the bytes are read as unsigned so that letters
    // beyond ASCII hash alike where char is signed.
    for (unsigned char c : uid) h = (h ^ c) * 16777619u;
    // The remainder is 0 to 39, so adding 1 gives 1 to 40. Changing kAvatares would give most ids
    // another face.
    return static_cast<int>(h % kAvatares) + 1;
}

engine::Size profileThumbnailPixels() {
    engine::Sprite* mask = engine::Sprite::create(kProfileMaskPicture);
    if (!mask) return engine::Size();
    // Content sizes are in points: a mask 50 points wide at a scale factor of 2 asks for 100
    // pixels.
    const float scale = engine::Director::getInstance()->getContentScaleFactor();
    const engine::Size s = mask->getContentSize();
    return engine::Size(s.width * scale, s.height * scale);
}

void createProfileThumbnail(engine::Node* sprite, const std::string& uid, const rapidjson::Value* entry) {
    if (!sprite) return;
    sprite->removeAllChildren();
    const engine::Size place = sprite->getContentSize();
    const int elegido = avatarElegido(uid, entry);
    // A chosen picture wins over a stored photo, so the store is not even asked then.
    const std::optional<std::string> thumbnail =
        uid.empty() || elegido ? std::nullopt
                               : quindal::Quindal::sharedInstance()->getProfileThumbnailImage(uid);
    engine::Sprite* photo =
        thumbnail && !thumbnail->empty() ? engine::Sprite::create(photoFilePath(*thumbnail)) : nullptr;
    if (photo) photo->setName(kProfilePhotoName);
    // Reached also when the stored thumbnail could not be loaded, not just when there is none.
    if (!photo && !uid.empty()) {
        const std::string picture = avatarPicture(elegido ? elegido : avatarPorId(uid));
        photo = engine::Sprite::create(picture);
        if (photo) photo->setName(picture);
    }
    engine::Sprite* frame = engine::Sprite::create(kProfileFramePicture);
    engine::Node* container = nullptr;
    if (photo) {
        engine::Sprite* mask = engine::Sprite::create(kProfileMaskPicture);
        const engine::Size maskSize = mask ? mask->getContentSize() : place;
        container = centredContainer(maskSize);
        const engine::Vec2 middle(maskSize.width / 2, maskSize.height / 2);
        engine::ClippingNode* clip = engine::ClippingNode::create(mask);
        clip->setAlphaThreshold(kProfileMaskAlphaThreshold);
        clip->setScale(kProfilePhotoScale);
        clip->setContentSize(maskSize);
        clip->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        clip->setPosition(middle);
        if (mask) mask->setPosition(middle);
        // The photo fills the mask whatever its own size.
        const engine::Size p = photo->getContentSize();
        // The guard avoids a division by zero. Each axis has its own scale: a 200 by 100 photo in
        // a 100 by 100 mask gets 0.5 and 1, so it fills the mask but is stretched.
        if (p.width > 0 && p.height > 0) {
            photo->setScaleX(maskSize.width / p.width);
            photo->setScaleY(maskSize.height / p.height);
        }
        photo->setPosition(middle);
        clip->addChild(photo);
        container->addChild(clip);
        // The frame goes into the container and not into the clip, so the mask does not cut it and
        // kProfilePhotoScale does not shrink it.
        if (frame) {
            frame->setPosition(middle);
            container->addChild(frame);
        }
    } else {
        container = centredContainer(place);
        if (frame) {
            frame->setPosition(engine::Vec2(place.width / 2, place.height / 2));
            container->addChild(frame);
        }
    }
    container->setPosition(engine::Vec2(place.width / 2, place.height / 2));
    sprite->addChild(container);
}

}  // namespace velmorix
