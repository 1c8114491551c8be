// Slip Away. Camera, mesh renderers, track ribbons, sun, sky and blob shadows.
#include "platform/render/components.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/fx/camera.h"
#include "platform/input/input.h"
#include "platform/spline/spline.h"
#include "platform/scene/scene_node.h"

namespace platform {

// The list belongs to the running engine, so callers look it up each time and check for null;
// without an engine, components enable and disable as usual and are just not listed.
RenderScene* RenderScene::current() {
  Engine* e = Engine::currentOrNull();
  return e ? &e->system<RenderScene>() : nullptr;
}

namespace {
// The component's pointer type picks the list through RenderScene::listOf. Adding appends, so each
// list stays in the order of enabling.
template <class T>
void enlist(T* c) {
  if (auto* s = RenderScene::current()) s->add(c);
}
template <class T>
void delist(T* c) {
  if (auto* s = RenderScene::current()) s->remove(c);
}
// Removal keeps the order of the rest, so the front is the component that has been enabled
// longest. Disabling and enabling it again moves it to the back.
template <class T>
T* firstOf(const std::vector<T*>& list) {
  return list.empty() ? nullptr : list.front();
}
}  // namespace

// ---- Camera ---------------------------------------------------------------------------------

void Camera::describe(Fields<Camera>& f) {
  f.add("fieldOfView", &Camera::fieldOfView);
  f.add("nearClip", &Camera::nearClip);
  f.add("farClip", &Camera::farClip);
  f.add("background", &Camera::background);
}

Camera* Camera::main() {
  auto* s = RenderScene::current();
  if (!s) return nullptr;
  for (Camera* c : s->cameras())
    if (c->node().tag() == "MainCamera") return c;
  return firstOf(s->cameras());
}

void Camera::onEnable() { enlist(this); }
void Camera::onDisable() { delist(this); }

float Camera::liveFieldOfView() const {
  // A brain that is disabled or has no live camera is passed over, and the camera's own value
  // counts.
  if (const CameraBrain* brain = getComponent<CameraBrain>(); brain && brain->isActiveAndEnabled() && brain->liveCamera())
    return brain->fieldOfView();
  return fieldOfView;
}

Mat4 Camera::view() const {
  // Only position and rotation enter the pose. Scale is left out, so a scaled node does not
  // stretch the view.
  const Mat4 pose = glm::translate(Mat4(1), node().position()) * glm::mat4_cast(node().rotation());
  return glm::inverse(pose);
}

Mat4 Camera::projection(float aspect) const {
  // At 0 or 180 degrees the projection has no usable tangent, hence the clamp; screenPointToRay
  // must clamp the same way or its rays would miss the drawn picture.
  const float fov = std::clamp(liveFieldOfView(), 1.0f, 179.0f) * kDegToRad;
  const float n = std::max(nearClip, 1e-4f);
  // The projection divides by far minus near, so far is kept just beyond near: a near of 0.3 gives
  // a far of at least 0.3003.
  return glm::perspectiveLH_NO(fov, std::max(aspect, 1e-4f), n, std::max(farClip, n * 1.001f));
}

Vec3 Camera::worldToScreenPoint(const Vec3& world) const {
  const Vec2 screen = Input::screenSize();
  const Vec4 eye = view() * Vec4(world, 1);
  const Vec4 clip = projection(screen.x / screen.y) * eye;
  // In this projection clip.w equals the depth eye.z, so a point in the camera's own plane would
  // divide by zero. It gets pixel (0, 0). Points behind the camera are still divided, by a
  // negative w, which mirrors x and y; callers must look at the sign of z.
  if (std::abs(clip.w) < 1e-6f) return {0, 0, eye.z};
  const Vec2 ndc(clip.x / clip.w, clip.y / clip.w);
  return {(ndc.x * 0.5f + 0.5f) * screen.x, (ndc.y * 0.5f + 0.5f) * screen.y, eye.z};
}

Camera::Ray Camera::screenPointToRay(const Vec2& p) const {
  const Vec2 screen = Input::screenSize();
  const float aspect = screen.x / screen.y;
  const float tanHalf = std::tan(std::clamp(liveFieldOfView(), 1.0f, 179.0f) * kDegToRad * 0.5f);
  // Undoes the mapping of worldToScreenPoint. On an 800 by 600 screen, pixel (600, 300) becomes
  // (0.5, 0); with a 90 degree field of view tanHalf is 1, so the local direction is (0.667, 0, 1)
  // before normalizing.
  const Vec2 ndc(p.x / screen.x * 2 - 1, p.y / screen.y * 2 - 1);
  const Vec3 local(ndc.x * tanHalf * aspect, ndc.y * tanHalf, 1);
  return {node().position(), glm::normalize(node().rotation() * local)};
}

Vec3 Camera::screenToWorldPoint(const Vec3& screen) const {
  const Ray r = screenPointToRay(Vec2(screen));
  // The ray's direction has length 1; the point lies `z` along the view axis.
  const float along = glm::dot(r.direction, node().forward());
  // `along` is the cosine between ray and view axis. A ray 60 degrees off the axis has 0.5, so a
  // depth of 10 means walking 20 units. A ray almost square to the axis would need an endless walk
  // and yields the origin.
  return r.origin + r.direction * (along > 1e-6f ? screen.z / along : 0.0f);
}

// ---- MeshRenderer ---------------------------------------------------------------------------

void MeshRenderer::describe(Fields<MeshRenderer>& f) {
  f.add("mesh", [](MeshRenderer& r, const Json& j, LoadContext& ctx) {
    MeshShape shape = r.shape_;
    FieldCodec<MeshShape>::read(j, shape, ctx);
    r.setShape(shape);
  });
  f.add("material", [](MeshRenderer& r, const Json& j, LoadContext& ctx) {
    MaterialPtr m;
    FieldCodec<MaterialPtr>::read(j, m, ctx);
    // A null result keeps the material the renderer already has.
    if (m) r.setSharedMaterial(m);
  });
  f.add("static", &MeshRenderer::isStatic);
  f.add("outline", &MeshRenderer::outline);
}

void MeshRenderer::setShape(MeshShape shape) {
  shape_ = shape;
  mesh_ = primitiveMesh(shape);
  makeMesh_ = nullptr;
  customMesh_ = false;
  // A disabled renderer need not report the change, because onEnable raises the version for static
  // renderers anyway.
  if (isStatic && isActiveAndEnabled())
    if (auto* s = RenderScene::current()) s->staticChanged();
}

const std::shared_ptr<const MeshData>& MeshRenderer::mesh() const {
  if (makeMesh_) {
    // The maker is moved out and cleared before it runs, so it runs once, and a call to mesh()
    // from inside it returns the current mesh instead of recursing.
    auto make = std::move(makeMesh_);
    makeMesh_ = nullptr;
    std::shared_ptr<const MeshData> made = make();
    customMesh_ = made != nullptr;
    if (made) mesh_ = std::move(made);
  }
  return mesh_;
}

void MeshRenderer::setMesh(std::function<std::shared_ptr<const MeshData>()> make) {
  // Puts the primitive in place as the fallback and raises the static version. It must come before
  // makeMesh_ is assigned, since that overload clears it.
  setMesh(std::shared_ptr<const MeshData>());
  makeMesh_ = std::move(make);
  // The mesh counts as custom before it is made; mesh() takes this back if the maker returns null.
  customMesh_ = makeMesh_ != nullptr;
}

void MeshRenderer::setMesh(std::shared_ptr<const MeshData> mesh) {
  makeMesh_ = nullptr;
  // Tested before the next line moves the pointer away.
  customMesh_ = mesh != nullptr;
  mesh_ = mesh ? std::move(mesh) : primitiveMesh(shape_);
  if (isStatic && isActiveAndEnabled())
    if (auto* s = RenderScene::current()) s->staticChanged();
}

const MaterialPtr& MeshRenderer::sharedMaterial() const {
  if (!material_) {
    Engine* e = Engine::currentOrNull();
    material_ = e ? e->system<Materials>().find("Default") : nullptr;
    // This fallback belongs to the one renderer and is kept in material_, so later calls return
    // the same object.
    if (!material_) material_ = std::make_shared<Material>("Default");
  }
  return material_;
}

void MeshRenderer::setSharedMaterial(MaterialPtr material) {
  material_ = std::move(material);
  // Makes the next material() call copy the new material instead of writing into the shared one.
  ownMaterial_ = false;
  if (isStatic && isActiveAndEnabled())
    if (auto* s = RenderScene::current()) s->staticChanged();
}

Material& MeshRenderer::material() {
  if (!ownMaterial_) {
    // `shared` refers to material_ itself, so the copy must be complete before material_ is
    // replaced.
    const MaterialPtr& shared = sharedMaterial();
    auto copy = std::make_shared<Material>(shared->name() + " (Instance)", shared->shader());
    copy->copyPropertiesFrom(*shared);
    material_ = std::move(copy);
    ownMaterial_ = true;
    if (isStatic && isActiveAndEnabled())
      if (auto* s = RenderScene::current()) s->staticChanged();
  }
  return *material_;
}

Bounds MeshRenderer::worldBounds() const {
  // Before onCreate there may be no mesh yet; the primitive's bounds stand in.
  const Bounds& local = mesh() ? mesh()->bounds : primitiveMesh(shape_)->bounds;
  const Mat4& m = node().localToWorld();
  const Vec3 c = Vec3(m * Vec4(local.center, 1));
  // The extents of the box turned by the matrix: each world axis sums the absolute parts.
  const glm::mat3 r(m);
  // For example, extents (2, 1, 1) turned 90 degrees about y become (1, 1, 2).
  const Vec3 e = glm::abs(r[0]) * local.extents.x + glm::abs(r[1]) * local.extents.y +
                 glm::abs(r[2]) * local.extents.z;
  return {c, e};
}

FloatProperty MeshRenderer::floatProperty(std::string_view name) {
  if (name.empty() || name[0] != '_') return {};
  const std::string key(name);
  // Even reading through the property makes the renderer's own material copy. The functions hold
  // `this`, so they must not outlive the renderer; the name is copied because the view may not
  // last.
  return {[this, key] { return material().getFloat(key); }, [this, key](float v) { material().setFloat(key, v); }};
}

ColorProperty MeshRenderer::colorProperty(std::string_view name) {
  const std::string key = name == "color" ? std::string("_Color") : std::string(name);
  if (key.empty() || key[0] != '_') return {};
  return {[this, key] { return material().color(key); }, [this, key](const Rgba& c) { material().setColor(key, c); }};
}

void MeshRenderer::onCreate() {
  // A mesh set before creation is kept.
  if (!mesh_) mesh_ = primitiveMesh(shape_);
}

void MeshRenderer::onEnable() {
  if (auto* s = RenderScene::current()) {
    s->add(this);
    if (isStatic) s->staticChanged();
  }
}

void MeshRenderer::onDisable() {
  if (auto* s = RenderScene::current()) {
    s->remove(this);
    if (isStatic) s->staticChanged();
  }
}

// ---- TrackRibbon ----------------------------------------------------------------------------

void TrackRibbon::describe(Fields<TrackRibbon>& f) {
  f.add("material", [](TrackRibbon& r, const Json& j, LoadContext& ctx) {
    MaterialPtr m;
    FieldCodec<MaterialPtr>::read(j, m, ctx);
    if (m) r.setSharedMaterial(m);
  });
  f.add("static", &TrackRibbon::isStatic);
  f.add("outline", &TrackRibbon::outline);
  f.add("spline", &TrackRibbon::spline);
  f.add("points", &TrackRibbon::points);
  // The shape values live inside `ribbon`, so each is read by a small function into that member.
  f.add("width", [](TrackRibbon& r, const Json& j, LoadContext& c) { FieldCodec<float>::read(j, r.ribbon.width, c); });
  f.add("offset", [](TrackRibbon& r, const Json& j, LoadContext& c) { FieldCodec<float>::read(j, r.ribbon.offset, c); });
  f.add("lift", [](TrackRibbon& r, const Json& j, LoadContext& c) { FieldCodec<float>::read(j, r.ribbon.lift, c); });
  f.add("thickness", [](TrackRibbon& r, const Json& j, LoadContext& c) { FieldCodec<float>::read(j, r.ribbon.thickness, c); });
  f.add("step", [](TrackRibbon& r, const Json& j, LoadContext& c) { FieldCodec<float>::read(j, r.ribbon.step, c); });
  f.add("closed", [](TrackRibbon& r, const Json& j, LoadContext& c) { FieldCodec<bool>::read(j, r.ribbon.closed, c); });
  f.add("smooth", [](TrackRibbon& r, const Json& j, LoadContext& c) { FieldCodec<bool>::read(j, r.ribbon.smooth, c); });
}

void TrackRibbon::rebuild() {
  // A spline takes precedence; `points` is then ignored, even after setPath.
  if (const SplineComponent* s = spline.get()) {
    // The spline's samples are dense already: straight segments between them.
    std::vector<Vec3> local;
    // The samples are brought into the node's space as it stands now. If the node moves later, the
    // ribbon moves with it, off the spline, until the next rebuild.
    for (const SplineSample& sample : s->spline().samples()) local.push_back(node().inverseTransformPoint(sample.position));
    // Works on a copy so that the ribbon's own `smooth` and `closed` settings survive for use with
    // `points`.
    RibbonDesc d = ribbon;
    d.smooth = false;
    d.closed = s->spline().closed();
    setMesh(std::make_shared<MeshData>(local.size() < 2 ? MeshData{} : buildRibbon(local, d)));
    return;
  }
  if (points.size() < 2) {
    // An empty mesh, not null: null would bring back the primitive and draw a box.
    setMesh(std::make_shared<MeshData>());
    return;
  }
  setMesh(std::make_shared<MeshData>(buildRibbon(points, ribbon)));
}

void TrackRibbon::setPath(std::vector<Vec3> localPoints) {
  points = std::move(localPoints);
  rebuild();
}

void TrackRibbon::onCreate() {
  // The primitive set here is replaced at once by rebuild, with an empty mesh if there is no path.
  MeshRenderer::onCreate();
  rebuild();
}

// ---- Sun, Sky, BlobShadow -------------------------------------------------------------------

void Sun::describe(Fields<Sun>& f) {
  f.add("color", &Sun::color);
  f.add("intensity", &Sun::intensity);
  f.add("shadowStrength", &Sun::shadowStrength);
}
Sun* Sun::main() {
  auto* s = RenderScene::current();
  return s ? firstOf(s->suns()) : nullptr;
}
Vec3 Sun::direction() const { return normalizeSafe(node().forward()); }
void Sun::onEnable() { enlist(this); }
void Sun::onDisable() { delist(this); }

void Sky::describe(Fields<Sky>& f) { f.add("material", &Sky::material); }
Sky* Sky::main() {
  auto* s = RenderScene::current();
  return s ? firstOf(s->skies()) : nullptr;
}
void Sky::onCreate() {
  // A material from the scene file wins. The library is asked only when the node is in a scene,
  // since Engine::current() is used here without a null check.
  if (!material) material = node().scene() ? Engine::current().system<Materials>().find("Sky") : nullptr;
  // The last resort is a material of this sky's own, so it is never null after creation.
  if (!material) material = std::make_shared<Material>("Sky", ShaderKind::Sky);
}
void Sky::onEnable() { enlist(this); }
void Sky::onDisable() { delist(this); }

void BlobShadow::describe(Fields<BlobShadow>& f) {
  f.add("radius", &BlobShadow::radius);
  f.add("opacity", &BlobShadow::opacity);
  f.add("offset", &BlobShadow::offset);
  f.add("groundMask", &BlobShadow::groundMask);
  f.add("maxHeight", &BlobShadow::maxHeight);
}
// The component only carries settings and lists itself; it does no placing or fading of the disc
// here.
void BlobShadow::onEnable() { enlist(this); }
void BlobShadow::onDisable() { delist(this); }

}  // namespace platform
