// engine-bench: speed of the engine's hierarchical scene draw, headless, on a 640x480 window
// device. One case:
//   scene200  200 lit triangle meshes of 100 faces each (a directional and a point light),
//             drawn with QnDevice::DrawSceneHierarchies after a clear
// The same triangles are then drawn straight through Direct3D on the same device (same world
// matrices, lights, material and index lists), which is the rasterizer's share; the two draws
// take turns frame by frame for about two seconds (or `--frames N` frames each) and the median
// frame times are printed:
//   case=scene200 ms_per_frame=<n> raster_ms_per_frame=<n> engine_overhead_pct=<n>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Quon.h"
#include "windows.h"

namespace {

const int kWidth = 640, kHeight = 480;
const int kColumns = 20, kRows = 10;
const int kQuadsX = 10, kQuadsY = 5;  // 100 triangles a mesh

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// A gently bumped patch facing a camera at -z, with its vertex normals.
QnTriMesh *Patch(QnSceneManager *scene, QnMaterial *material, int seed) {
  QnTriMesh *mesh = QuonCreateTriMesh(scene, "patch");
  const int vx = kQuadsX + 1, vy = kQuadsY + 1;
  mesh->SetVertexCount(vx * vy);
  mesh->SetFaceCount(2 * kQuadsX * kQuadsY);
  QnVertex *v = mesh->GetVerticesPtr();
  for (int y = 0; y < vy; ++y)
    for (int x = 0; x < vx; ++x) {
      QnVertex &p = v[y * vx + x];
      memset(&p, 0, sizeof(p));
      p.x = -0.55f + 1.1f * x / kQuadsX;
      p.y = -0.55f + 1.1f * y / kQuadsY;
      p.z = -0.08f * std::sin(0.9f * x + 0.7f * y + seed);
      p.u = (float)x / kQuadsX;
      p.v = (float)y / kQuadsY;
    }
  int f = 0;
  for (int y = 0; y < kQuadsY; ++y)
    for (int x = 0; x < kQuadsX; ++x) {
      int a = y * vx + x, b = a + vx, c = b + 1, d = a + 1;
      mesh->SetFaceVertexIndex(f++, a, b, c);
      mesh->SetFaceVertexIndex(f++, a, c, d);
    }
  mesh->SetGlobalMaterial(material);
  mesh->BuildNormals();
  return mesh;
}

struct Scene {
  QnDevice *device = nullptr;
  QnSceneManager *scene = nullptr;
  QnMaterial *material = nullptr;
  std::vector<QnMoveable *> moveables;
  std::vector<QnLight *> lights;
};

bool Build(HWND window, Scene *s) {
  if (QuonRegisterMainWindow(window) != 0) return false;
  s->device = QuonCreateDevice(0, window, 0, 0);
  s->scene = QuonCreateSceneManager("Bench");
  if (s->device == nullptr || s->scene == nullptr) return false;
  s->material = QuonCreateMaterial(s->scene, "paint");
  s->material->SetDiffuse(0.8f, 0.6f, 0.3f, 1.0f);
  s->material->SetSpecular(0.4f, 0.4f, 0.4f);
  s->material->SetPower(8.0f);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      QnMoveable *m = QuonCreateMoveable(s->scene, "tile");
      m->SetMesh(Patch(s->scene, s->material, r * kColumns + c));
      m->SetPosition(-11.4f + 1.2f * c, -5.4f + 1.2f * r, 30.0f);
      s->moveables.push_back(m);
    }
  QnLight *sun = QuonCreateLight(s->scene, "sun");
  sun->SetType(D3DLIGHT_DIRECTIONAL);
  QnVector down(0.3f, -0.5f, 1.0f);
  sun->SetOrientation(&down, nullptr, nullptr);
  QnLight *lamp = QuonCreateLight(s->scene, "lamp");
  lamp->SetPosition(0.0f, 0.0f, 20.0f);
  lamp->SetColor(1.0f, 0.9f, 0.7f);
  lamp->SetLinearAttenuation(0.05f);
  s->lights = {sun, lamp};
  s->scene->SetAmbientLight(40, 40, 40);
  s->scene->BuildHierarchies();
  return true;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times.empty() ? 0.0 : times[times.size() / 2];
}

// Frame times of a and b, run in turn (so that both see the same load on the machine), `frames`
// times each or for about two seconds.
template <typename A, typename B>
void Measure(int frames, A a, B b, std::vector<double> *timesA, std::vector<double> *timesB) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; frames > 0 ? i < frames : Seconds(start, std::chrono::steady_clock::now()) < 2.0;
       ++i) {
    auto t0 = std::chrono::steady_clock::now();
    a();
    auto t1 = std::chrono::steady_clock::now();
    b();
    auto t2 = std::chrono::steady_clock::now();
    timesA->push_back(1000.0 * Seconds(t0, t1));
    timesB->push_back(1000.0 * Seconds(t1, t2));
  }
}

// The scene's triangles straight through Direct3D: the same clear, lights, material, world
// matrices and index lists, without the engine's work around them.
void DrawRaw(Scene &s) {
  IDirect3DDevice2 *d3d = s.device->GetD3DDevice();
  IDirect3DViewport2 *viewport = s.device->GetViewport();
  D3DRECT rect = {0, 0, kWidth, kHeight};
  viewport->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
  d3d->BeginScene();
  for (QnLight *light : s.lights) viewport->AddLight(light->GetD3DLight(s.device->GetDriverIndex()));
  D3DMATERIALHANDLE handle = 0;
  s.material->GetD3DMaterial(s.device->GetDriverIndex())->GetHandle(d3d, &handle);
  d3d->SetLightState(D3DLIGHTSTATE_MATERIAL, handle);
  for (QnMoveable *m : s.moveables) {
    QnMatrix world;
    m->GetWorldMatrix(world);
    d3d->SetTransform(D3DTRANSFORMSTATE_WORLD, reinterpret_cast<LPD3DMATRIX>(&world));
    QnTriMesh *mesh = static_cast<QnTriMesh *>(m->GetMesh());
    const QnRenderGroup *group = mesh->GetGroup(0);
    d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_VERTEX, mesh->GetVerticesPtr(),
                              (DWORD)mesh->GetVertexCount(), group->triangleIndices,
                              (DWORD)group->triangleIndexCount, D3DDP_WAIT);
  }
  for (QnLight *light : s.lights)
    viewport->DeleteLight(light->GetD3DLight(s.device->GetDriverIndex()));
  d3d->EndScene();
}

}  // namespace

int main(int argc, char **argv) {
  setenv("VELMOR_PACE", "0", 0);  // drawing is measured, not the pace of presents
  int frames = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      frames = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--case") == 0 && i + 1 < argc) {
      if (strcmp(argv[++i], "scene200") != 0) return 0;
    } else {
      fprintf(stderr, "usage: engine-bench [--frames N] [--case scene200]\n");
      return 2;
    }
  }
  WNDCLASSA wc;
  memset(&wc, 0, sizeof(wc));
  wc.lpfnWndProc = WindowProc;
  wc.lpszClassName = "EngineBench";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "EngineBench", "engine-bench", WS_OVERLAPPED, 0, 0, kWidth,
                                kHeight, nullptr, nullptr, nullptr, nullptr);
  Scene s;
  if (window == nullptr || !Build(window, &s)) {
    fprintf(stderr, "engine-bench: no device\n");
    return 1;
  }
  // One frame first: render groups, Direct3D lights and materials are made on demand.
  s.device->Clear(1, 1);
  if (s.device->DrawSceneHierarchies(s.scene) != 0) {
    fprintf(stderr, "engine-bench: the scene cannot be drawn\n");
    return 1;
  }
  unsigned faces = s.scene->GetNbRenderedFaces();
  std::vector<double> engineTimes, rasterTimes;
  Measure(
      frames,
      [&] {
        s.device->Clear(1, 1);
        s.device->DrawSceneHierarchies(s.scene);
      },
      [&] { DrawRaw(s); }, &engineTimes, &rasterTimes);
  double engine = Median(engineTimes), raster = Median(rasterTimes);
  double overhead = engine > 0.0 ? 100.0 * (engine - raster) / engine : 0.0;
  printf("case=scene200 ms_per_frame=%.3f raster_ms_per_frame=%.3f engine_overhead_pct=%.1f "
         "faces=%u\n",
         engine, raster, overhead, faces);
  QuonDeleteAllObjects();
  DestroyWindow(window);
  return 0;
}
