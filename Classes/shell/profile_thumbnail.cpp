/*
 * Draws a player's round-trip photo from the local store as a framed, masked thumbnail inside an
 * existing node. createProfileThumbnail empties the node, then builds one centred container
 * holding either the clipped photo under its frame or, with no usable photo, the frame alone.
 * profileThumbnailPixels measures the same mask picture in pixels, which decodeAvatarPictures
 * passes to the picker as the thumbnail size.
 */
#include "shell/profile_thumbnail.h"

#include "engine/clipping_node.h"
#include "engine/director.h"
#include "engine/sprite.h"
#include "rules/quindal.h"
#include "shell/profile_photos.h"

namespace velmorix {
namespace {

// The middle anchor makes the container scale about its centre, so it stays centred on the
// position the caller gives it.
engine::Node* centredContainer(const engine::Size& size) {
    engine::Node* container = engine::Node::create();
    container->setContentSize(size);
    container->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    container->setScale(kProfileContainerScale);
    return container;
}

}  // namespace

engine::Size profileThumbnailPixels() {
    engine::Sprite* mask = engine::Sprite::create(kProfileMaskPicture);
    // Without the mask picture the result is a default Size, not an error.
    if (!mask) return engine::Size();
    const float scale = engine::Director::getInstance()->getContentScaleFactor();
    const engine::Size s = mask->getContentSize();
    // Content size is in points: a mask of 50 x 50 at a scale factor of 2 gives 100 x 100 pixels.
    return engine::Size(s.width * scale, s.height * scale);
}

void createProfileThumbnail(engine::Node* sprite, const std::string& uid) {
    if (!sprite) return;
    // Makes the call repeatable: a refreshed photo replaces the earlier container instead of
    // piling up over it. Other children of the node go too.
    sprite->removeAllChildren();
    const engine::Size place = sprite->getContentSize();
    const std::optional<std::string> thumbnail =
        uid.empty() ? std::nullopt : quindal::Quindal::sharedInstance()->getProfileThumbnailImage(uid);
    // A null photo, whether from no record, an empty path or a file that won't load, leads to the
    // branch with the frame alone.
    engine::Sprite* photo =
        thumbnail && !thumbnail->empty() ? engine::Sprite::create(photoFilePath(*thumbnail)) : nullptr;
    engine::Sprite* frame = engine::Sprite::create(kProfileFramePicture);
    engine::Node* container = nullptr;
    if (photo) {
        engine::Sprite* mask = engine::Sprite::create(kProfileMaskPicture);
        const engine::Size maskSize = mask ? mask->getContentSize() : place;
        container = centredContainer(maskSize);
        const engine::Vec2 middle(maskSize.width / 2, maskSize.height / 2);
        // The mask is the stencil: the photo shows where the mask's alpha passes the threshold.
        // The mask is not added as a child, so it is never drawn itself.
        engine::ClippingNode* clip = engine::ClippingNode::create(mask);
        clip->setAlphaThreshold(kProfileMaskAlphaThreshold);
        clip->setScale(kProfilePhotoScale);
        clip->setContentSize(maskSize);
        clip->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        clip->setPosition(middle);
        if (mask) mask->setPosition(middle);
        // The photo fills the mask whatever its own size.
        const engine::Size p = photo->getContentSize();
        // Guards the divisions below. Each axis scales on its own, so a 200 x 100 photo under a 50
        // x 50 mask gets 0.25 and 0.5 and is stretched, not cropped.
        if (p.width > 0 && p.height > 0) {
            photo->setScaleX(maskSize.width / p.width);
            photo->setScaleY(maskSize.height / p.height);
        }
        photo->setPosition(middle);
        clip->addChild(photo);
        container->addChild(clip);
        // Added after the clip, so it draws over the photo's edge.
        if (frame) {
            frame->setPosition(middle);
            container->addChild(frame);
        }
    } else {
        // With no mask to measure, the container takes the node's own size.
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
