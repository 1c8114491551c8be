// Slip Away. Scene-file names of the tween enums, for components whose fields hold an easing,
// a loop mode or a rotation mode ("OutBack", "Yoyo", "FullWay"): the enum's own names.
#pragma once

#include "platform/scene/registry.h"
#include "platform/tween/tween.h"

// Ties the values of the three tween enums to the text that scene files use for them, so a
// component field can hold an easing, loop mode or rotation mode by name. Each pair is written out
// by hand, so a value added to an enum in tween.h needs its own pair here, and changing a string
// changes which scene-file text matches it.
PLATFORM_ENUM_NAMES(
    platform::Ease, {platform::Ease::Linear, "Linear"}, {platform::Ease::InSine, "InSine"},
    {platform::Ease::OutSine, "OutSine"}, {platform::Ease::InOutSine, "InOutSine"},
    {platform::Ease::InQuad, "InQuad"}, {platform::Ease::OutQuad, "OutQuad"},
    {platform::Ease::InOutQuad, "InOutQuad"}, {platform::Ease::InCubic, "InCubic"},
    {platform::Ease::OutCubic, "OutCubic"}, {platform::Ease::InOutCubic, "InOutCubic"},
    {platform::Ease::InQuart, "InQuart"}, {platform::Ease::OutQuart, "OutQuart"},
    {platform::Ease::InOutQuart, "InOutQuart"}, {platform::Ease::InQuint, "InQuint"},
    {platform::Ease::OutQuint, "OutQuint"}, {platform::Ease::InOutQuint, "InOutQuint"},
    {platform::Ease::InExpo, "InExpo"}, {platform::Ease::OutExpo, "OutExpo"},
    {platform::Ease::InOutExpo, "InOutExpo"}, {platform::Ease::InCirc, "InCirc"},
    {platform::Ease::OutCirc, "OutCirc"}, {platform::Ease::InOutCirc, "InOutCirc"},
    {platform::Ease::InBack, "InBack"}, {platform::Ease::OutBack, "OutBack"},
    {platform::Ease::InOutBack, "InOutBack"}, {platform::Ease::InElastic, "InElastic"},
    {platform::Ease::OutElastic, "OutElastic"}, {platform::Ease::InOutElastic, "InOutElastic"},
    {platform::Ease::InBounce, "InBounce"}, {platform::Ease::OutBounce, "OutBounce"},
    {platform::Ease::InOutBounce, "InOutBounce"});
// The strings are the saved form; reordering the enum leaves them alone, but renaming one does not
// update scene files already written.
PLATFORM_ENUM_NAMES(platform::LoopMode, {platform::LoopMode::Restart, "Restart"},
                    {platform::LoopMode::Yoyo, "Yoyo"});
// Same rule as above: the text is what scene files hold.
PLATFORM_ENUM_NAMES(platform::RotateMode, {platform::RotateMode::Shortest, "Shortest"},
                    {platform::RotateMode::FullWay, "FullWay"},
                    {platform::RotateMode::LocalAxisAdd, "LocalAxisAdd"});
