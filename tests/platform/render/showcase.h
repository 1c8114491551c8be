// Slip Away tests and benchmarks. A level-like scene built in code for the renderer: a track
// ribbon with kerbs on a ground plane, static props, a crowd of characters in their colours
// (body parts, faces, blob shadows), police with alert markers, a sky, the sun, a camera and a
// HUD. Used by the draw-call test and BM_RenderFrame.
#pragma once

#include <string>
#include <vector>

#include "platform/render/components.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene_node.h"
#include "platform/ui/ui.h"

namespace render_test {

// Builds the whole scene with one call to buildShowcase, which lays out the world, calls
// addCharacter once for each member of the crowd and then adds the HUD. Materials are looked up in
// the engine's library by name before they are made, so repeated parts share one object, and just
// the torsos and legs take a material of their own. The counts returned cover the crowd alone:
// ground, track, kerbs, props and HUD are not in them.
struct ShowcaseStats {
  int characters = 0;
  int renderers = 0;
};

// Finds or makes the toon material of a name. The colours count only in the call that makes it; a
// later call with other colours gets the material as it stands.
inline platform::MaterialPtr toonMaterial(platform::Engine& engine, const std::string& name, platform::Rgba color,
                                          platform::Rgba outline = {0.12f, 0.1f, 0.16f}) {
  // Named apart from the project's own materials, so the scene looks the same whatever they hold.
  auto& lib = engine.system<platform::Materials>();
  // Looking first matters, because adding a name again would overwrite the material that earlier
  // renderers hold.
  if (auto m = lib.find("Showcase" + name)) return m;
  auto m = lib.add("Showcase" + name, platform::ShaderKind::Toon);
  m->setMainColor(color);
  m->setColor("_OutlineColor", outline);
  return m;
}

// One character: hips at the node, body parts as children.
inline int addCharacter(platform::Engine& engine, platform::SceneNode& parent, platform::Vec3 at,
                        platform::Rgba color, bool police) {
  using platform::MeshShape;
  using platform::Vec3;
  // The parts hang below this node at local positions, so moving the root moves the whole figure.
  auto& root = parent.createChild(police ? "Police" : "Person");
  root.setPosition(at);
  // Raised inside part() and by hand for the face and the alert marker, which are made without it.
  // A person comes to 7 (torso, head, face, two arms, two legs) and police to 9, with hat and
  // marker.
  int count = 0;
  // Adds one body part as a child of root and counts it. The renderer is returned so that the
  // caller can still recolour it.
  auto part = [&](const char* name, MeshShape shape, Vec3 pos, Vec3 scale, const platform::MaterialPtr& mat) -> platform::MeshRenderer& {
    auto& n = root.createChild(name);
    n.setLocalPosition(pos);
    n.setLocalScale(scale);
    auto& r = n.addComponent<platform::MeshRenderer>();
    r.setShape(shape);
    r.setSharedMaterial(mat);
    ++count;
    return r;
  };
  auto body = toonMaterial(engine, "Body", platform::Rgba::white());
  auto skin = toonMaterial(engine, "Skin", platform::Rgba(1.0f, 0.82f, 0.66f));
  auto& torso = part("Torso", MeshShape::Capsule, Vec3(0, 1.05f, 0), Vec3(0.5f, 0.32f, 0.4f), body);
  // Goes through material(), the renderer's own, since a change to the shared "ShowcaseBody" would
  // recolour the other figures too.
  torso.material().setMainColor(color);  // each person in its own colour
  auto& head = part("Head", MeshShape::Sphere, Vec3(0, 1.62f, 0), Vec3(0.46f), skin);
  (void)head;
  auto& face = root.createChild("Face");
  // Same place and scale as the head, so that the face fits on it; change the two together.
  face.setLocalPosition(Vec3(0, 1.62f, 0));
  face.setLocalScale(Vec3(0.46f));
  auto& fr = face.addComponent<platform::MeshRenderer>();
  fr.setShape(MeshShape::Face);
  // Not a toon material, so the same find-then-add steps are written out here, and the textures
  // are set just once.
  auto faceMat = engine.system<platform::Materials>().find("ShowcaseFace");
  if (!faceMat) {
    faceMat = engine.system<platform::Materials>().add("ShowcaseFace", platform::ShaderKind::Face);
    faceMat->setTexture("_EyeTexture", "EyesOpen");
    faceMat->setTexture("_MouthTexture", "MouthSmile");
  }
  fr.setSharedMaterial(faceMat);
  ++count;
  // Mirrors the limbs in x: arms at -0.33 and 0.33, legs at -0.13 and 0.13.
  for (float side : {-1.0f, 1.0f}) {
    part("Arm", MeshShape::Capsule, Vec3(0.33f * side, 1.05f, 0), Vec3(0.14f, 0.28f, 0.14f), skin);
    auto& leg = part("Leg", MeshShape::Capsule, Vec3(0.13f * side, 0.42f, 0), Vec3(0.18f, 0.3f, 0.18f), body);
    // Legs are a darker shade of the torso with a little more blue left in: police (0.2, 0.3, 0.7)
    // gives (0.1, 0.15, 0.42).
    leg.material().setMainColor(platform::Rgba(color.r * 0.5f, color.g * 0.5f, color.b * 0.6f));
  }
  if (police) {
    auto hat = toonMaterial(engine, "PoliceHat", platform::Rgba(0.15f, 0.2f, 0.45f));
    part("Hat", MeshShape::Cylinder, Vec3(0, 1.9f, 0), Vec3(0.4f, 0.06f, 0.4f), hat);
    auto& marker = root.createChild("Alert");
    marker.setLocalPosition(Vec3(0, 2.5f, 0));
    marker.setLocalRotation(platform::fromEuler(Vec3(0, 180, 0)));
    marker.setLocalScale(Vec3(0.6f));
    auto& mr = marker.addComponent<platform::MeshRenderer>();
    mr.setShape(MeshShape::Quad);
    auto alert = engine.system<platform::Materials>().find("ShowcaseAlert");
    if (!alert) {
      alert = engine.system<platform::Materials>().add("ShowcaseAlert", platform::ShaderKind::Sprite);
      alert->setTexture("_MainTex", "Alert");
    }
    mr.setSharedMaterial(alert);
    ++count;
  }
  // Sits on the root, which buildShowcase places at ground height, and is not part of the count.
  root.addComponent<platform::BlobShadow>().radius = 0.45f;
  return count;
}

// Makes new nodes on every call, while the materials are reused from the library. With 0
// characters the crowd node stays empty and the rest is still built.
inline ShowcaseStats buildShowcase(platform::Engine& engine, int characters) {
  using platform::Rgba;
  using platform::Vec3;
  ShowcaseStats stats;
  auto& world = engine.createNode("Level");

  auto& camera = world.createChild("Camera");
  camera.setTag("MainCamera");
  // From 7 up and pitched down 28 degrees, the middle of the view meets the ground about 13 ahead,
  // near z 4, among the front rows of the crowd.
  camera.setPosition(Vec3(0, 7, -9));
  camera.setRotation(platform::fromEuler(Vec3(28, 0, 0)));
  camera.addComponent<platform::Camera>().fieldOfView = 55;

  auto& sun = world.createChild("Sun");
  sun.setRotation(platform::fromEuler(Vec3(50, -30, 0)));
  sun.addComponent<platform::Sun>();
  world.createChild("Sky").addComponent<platform::Sky>();

  auto ground = toonMaterial(engine, "Ground", Rgba(0.45f, 0.78f, 0.42f));
  auto& plane = world.createChild("Ground");
  plane.setLocalScale(Vec3(6, 1, 12));
  // Slightly below 0, so that the ground does not lie in the same plane as the track and flicker
  // through it.
  plane.setPosition(Vec3(0, -0.05f, 30));
  auto& pr = plane.addComponent<platform::MeshRenderer>();
  pr.setShape(platform::MeshShape::Plane);
  pr.setSharedMaterial(ground);
  pr.isStatic = true;
  pr.outline = false;

  std::vector<Vec3> path;
  // Gives 13 points from z -6 to z 66, swinging up to 3 to each side. Point 3, for example, is at
  // x 3 * sin(1.5), about 2.99, and z 12.
  for (int i = 0; i <= 12; ++i) path.push_back(Vec3(std::sin(static_cast<float>(i) * 0.5f) * 3, 0, static_cast<float>(i) * 6 - 6));
  auto road = toonMaterial(engine, "Track", Rgba(0.55f, 0.55f, 0.62f));
  auto& track = world.createChild("Track").addComponent<platform::TrackRibbon>();
  track.setSharedMaterial(road);
  track.outline = false;
  track.setPath(path);
  auto kerbMat = toonMaterial(engine, "Kerb", Rgba(0.9f, 0.15f, 0.15f));
  kerbMat->setColor("_StripeColor", Rgba::white());
  kerbMat->setFloat("_StripeLength", 1.5f);
  // Both kerbs follow the track's own path; the offset of 3.2 to either side sets them apart, and
  // the lift keeps them above the road surface.
  for (float side : {-1.0f, 1.0f}) {
    auto& kerb = world.createChild("Kerb").addComponent<platform::TrackRibbon>();
    kerb.ribbon.width = 0.5f;
    kerb.ribbon.offset = side * 3.2f;
    kerb.ribbon.lift = 0.05f;
    kerb.setSharedMaterial(kerbMat);
    kerb.setPath(path);
  }
  auto propMat = toonMaterial(engine, "Prop", Rgba(0.95f, 0.75f, 0.3f));
  auto treeMat = toonMaterial(engine, "Tree", Rgba(0.2f, 0.6f, 0.3f));
  for (int i = 0; i < 24; ++i) {
    // Odd props stand on the positive side and even ones on the negative, 3 apart in z. Prop 5 is
    // a cone at x 8, z 15.
    const float side = i % 2 ? 1.0f : -1.0f;
    auto& p = world.createChild("Prop");
    p.setPosition(Vec3(side * (6.0f + static_cast<float>(i % 3)), 0, static_cast<float>(i) * 3));
    auto& r = p.addComponent<platform::MeshRenderer>();
    // Every third prop is a box, 8 of the 24. The same test picks shape, scale and material, so
    // the three must stay in step; boxes always stand at distance 6, cones at 7 or 8.
    r.setShape(i % 3 == 0 ? platform::MeshShape::Box : platform::MeshShape::Cone);
    p.setLocalScale(i % 3 == 0 ? Vec3(1.2f) : Vec3(1.4f, 2.5f, 1.4f));
    r.setSharedMaterial(i % 3 == 0 ? propMat : treeMat);
    r.isStatic = true;
  }

  const Rgba palette[] = {{0.95f, 0.3f, 0.35f}, {0.3f, 0.6f, 0.95f}, {0.98f, 0.8f, 0.2f}, {0.55f, 0.35f, 0.9f}};
  auto& crowd = world.createChild("Crowd");
  for (int i = 0; i < characters; ++i) {
    // The last of each ten is police, so a crowd of fewer than 10 has no hat or alert marker to
    // draw.
    const bool police = i % 10 == 9;
    const int row = i / 6, col = i % 6;
    // Rows of six, centred on x 0 and 1.6 apart, with odd rows shifted by 0.4. Character 9 is in
    // row 1, column 3, at x 0.9, z 1.6.
    const Vec3 at(static_cast<float>(col) - 2.5f + (row % 2) * 0.4f, 0, static_cast<float>(row) * 1.6f);
    // The palette goes by row, not by person, and starts over at the fifth row. A crowd of 20 adds
    // up to 18 * 7 + 2 * 9 = 144 renderers.
    stats.renderers += addCharacter(engine, crowd, at, police ? Rgba(0.2f, 0.3f, 0.7f) : palette[(i / 6) % 4], police);
    ++stats.characters;
  }

  auto& canvasNode = engine.createNode("HUD");
  auto& canvas = canvasNode.addComponent<platform::Canvas>();
  // The HUD's sizes and offsets below are meant for this upright layout.
  canvas.referenceResolution = platform::Vec2(1080, 1920);
  auto& coins = canvasNode.createChild("Coins");
  auto& cr = coins.addComponent<platform::UiRect>();
  // Anchors and pivot all in the top right corner, so the negative offset moves the panel inwards
  // by 40.
  cr.anchorMin = cr.anchorMax = cr.pivot = platform::Vec2(1, 1);
  cr.sizeDelta = platform::Vec2(300, 110);
  cr.setAnchoredPosition(platform::Vec2(-40, -40));
  auto& panel = coins.addComponent<platform::UiImage>();
  panel.color = Rgba(0, 0, 0, 0.35f);
  // Half of the height of 110, which makes the ends fully round; the bar does the same with 25 of
  // 50.
  panel.cornerRadius = 55;
  auto& icon = coins.createChild("Icon");
  auto& ir = icon.addComponent<platform::UiRect>();
  ir.anchorMin = ir.anchorMax = platform::Vec2(0, 0.5f);
  ir.pivot = platform::Vec2(0, 0.5f);
  ir.sizeDelta = platform::Vec2(90, 90);
  ir.setAnchoredPosition(platform::Vec2(12, 0));
  icon.addComponent<platform::UiImage>().sprite.name = "Coin";
  auto& count = coins.createChild("Count");
  auto& tr = count.addComponent<platform::UiRect>();
  // Starts at 0.35 * 300 = 105, just past the icon, which ends at 12 + 90 = 102.
  tr.anchorMin = platform::Vec2(0.35f, 0);
  tr.anchorMax = platform::Vec2(1, 1);
  tr.sizeDelta = platform::Vec2(-20, 0);
  auto& text = count.addComponent<platform::UiText>();
  text.text = "1250";
  text.fontSize = 72;
  text.outlineColor = Rgba(0.1f, 0.1f, 0.2f);
  text.outlineWidth = 3;
  auto& level = canvasNode.createChild("Level");
  auto& lr = level.addComponent<platform::UiRect>();
  lr.anchorMin = lr.anchorMax = platform::Vec2(0.5f, 1);
  lr.pivot = platform::Vec2(0.5f, 1);
  lr.sizeDelta = platform::Vec2(600, 120);
  lr.setAnchoredPosition(platform::Vec2(0, -180));
  auto& lt = level.addComponent<platform::UiText>();
  lt.text = "LEVEL 7";
  lt.fontSize = 96;
  lt.outlineColor = Rgba(0.1f, 0.1f, 0.2f);
  lt.outlineWidth = 4;
  auto& bar = canvasNode.createChild("Bar");
  auto& br = bar.addComponent<platform::UiRect>();
  br.anchorMin = br.anchorMax = platform::Vec2(0.5f, 0);
  br.sizeDelta = platform::Vec2(700, 50);
  br.setAnchoredPosition(platform::Vec2(0, 200));
  auto& back = bar.addComponent<platform::UiImage>();
  back.color = Rgba(0, 0, 0, 0.4f);
  back.cornerRadius = 25;
  auto& fill = bar.createChild("Fill");
  auto& fr = fill.addComponent<platform::UiRect>();
  fr.anchorMin = platform::Vec2(0);
  fr.anchorMax = platform::Vec2(1);
  // Anchored to the whole bar and 12 smaller both ways, 688 by 38, so the dark back shows as a
  // rim.
  fr.sizeDelta = platform::Vec2(-12);
  auto& fi = fill.addComponent<platform::UiImage>();
  fi.color = Rgba(1.0f, 0.8f, 0.2f);
  fi.fillMethod = platform::ImageFill::Horizontal;
  // Fills 60 % of the width, about 413 of 688.
  fi.fillAmount = 0.6f;
  return stats;
}

}  // namespace render_test
