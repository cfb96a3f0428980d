/*
 * Object destructors, and a factory creating into the active scene.
 */
#include "host/object.h"

#include "host/scene.h"

Object::~Object() = default;
TriObject::TriObject() = default;
TriObject::~TriObject() = default;

TriObject* CreateNewTriObject() {
    return HostScene::Active().CreateTriObject();
}
