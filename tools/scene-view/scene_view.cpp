// scene-view FILE [--frames N]: loads a scene file (3DS, X or Q3D) into a scene, frames it
// with ZoomAll (the clipping planes set from the scene's size, so that any size shows), lights
// it, and shows it turning in a window, the camera circling the scene's centre. Meshes the
// scene manager does not draw (below the roots' children) are named; a file with nothing to
// draw ends with 1 after saying so. With
// the headless host the presented frames can be written out (VELMOR_FRAMES); --frames ends
// after N frames. Escape or closing the window ends it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Quon.h"
#include "QuonSceneFile.h"
#include "windows.h"
#include "tool_window.h"

namespace {

const char kClassName[] = "VelmorSceneView";

// The scene manager draws the roots of its hierarchies and their direct children only.
bool Drawn(QnMoveable *m) { return m->GetParent() == nullptr || m->GetParent()->GetParent() == nullptr; }

// Says what of the scene's meshes cannot be shown; false when none can.
bool SomethingToDraw(QnSceneManager *scene, const char *path) {
  int meshes = 0, drawn = 0;
  QnObjectArray *moveables = scene->GetMoveableArray();
  for (int i = 0; i < moveables->GetCount(); ++i) {
    QnMoveable *m = static_cast<QnMoveable *>(moveables->Seek(i));
    if (m == nullptr || m->GetMesh() == nullptr) continue;
    ++meshes;
    if (Drawn(m)) ++drawn;
  }
  if (meshes == 0) {
    fprintf(stderr, "scene-view: %s: nothing to draw: the file holds no mesh\n", path);
    return false;
  }
  if (drawn == 0) {
    fprintf(stderr,
            "scene-view: %s: nothing to draw: its %d meshes all lie below the two levels the "
            "scene manager draws (the roots of the hierarchies and their children)\n",
            path, meshes);
    return false;
  }
  if (drawn < meshes)
    fprintf(stderr,
            "scene-view: %s: %d of its %d meshes lie below the two levels the scene manager "
            "draws and are not shown\n",
            path, meshes - drawn, meshes);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  const char *path = nullptr;
  long frames = -1;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      frames = atol(argv[++i]);
    } else if (path == nullptr) {
      path = argv[i];
    } else {
      path = nullptr;
      break;
    }
  }
  if (path == nullptr || frames == 0) {
    fprintf(stderr, "usage: scene-view FILE [--frames N]\n");
    return 2;
  }

  char title[300];
  snprintf(title, sizeof title, "scene-view %s", path);
  HWND window = tool_window::Open(kClassName, title, 640, 480);
  if (window == nullptr || QuonRegisterMainWindow(window) != 0) {
    fprintf(stderr, "scene-view: no window\n");
    return 1;
  }
  QnDevice *device = QuonCreateDevice(0, window, 0, 0);
  QnSceneManager *scene = QuonCreateSceneManager("View");
  if (device == nullptr || scene == nullptr) {
    fprintf(stderr, "scene-view: no device\n");
    QuonDeleteAllObjects();
    DestroyWindow(window);
    return 1;
  }
  if (QuonLoadSceneFile(path, scene, nullptr, nullptr) == 0) {
    fprintf(stderr, "scene-view: %s: not a scene file this engine reads\n", path);
    QuonDeleteAllObjects();
    DestroyWindow(window);
    return 1;
  }
  scene->BuildHierarchies();
  if (!SomethingToDraw(scene, path)) {
    QuonDeleteAllObjects();
    DestroyWindow(window);
    return 1;
  }
  QnLight *light = QuonCreateLight(scene, "scene-view light");
  scene->SetAmbientLight(0.4f, 0.4f, 0.4f);
  scene->ZoomAll();

  // The camera circles the centre of the scene's box at the distance ZoomAll chose.
  QnBbox box;
  scene->GetBbox(&box);
  QnVector centre((box.maxX + box.minX) / 2, (box.maxY + box.minY) / 2,
                  (box.maxZ + box.minZ) / 2);
  // ZoomAll stands the camera two diagonals from the centre: the scene lies between one and a
  // half and two and a half diagonals away, whatever its size.
  QnVector diagonal(box.maxX - box.minX, box.maxY - box.minY, box.maxZ - box.minZ);
  float size = std::sqrt(diagonal.SquareMagnitude());
  if (!(size > 0)) size = 1;
  device->SetFrontPlane(0.25f * size);
  device->SetBackPlane(4.0f * size);
  QnMoveable *camera = scene->GetCamera();
  QnVector start;
  camera->GetPosition(start);
  const float dx = start.x - centre.x, dz = start.z - centre.z;
  if (light != nullptr) light->SetPosition(start.x, start.y + std::fabs(dx) + std::fabs(dz), start.z);

  int status = 0;
  for (long frame = 0; (frames < 0 || frame < frames) && tool_window::Pump(); ++frame) {
    const float angle = 0.03f * (float)frame;
    camera->SetPosition(centre.x + dx * std::cos(angle) - dz * std::sin(angle), start.y,
                        centre.z + dx * std::sin(angle) + dz * std::cos(angle));
    camera->LookAt(&centre, 0);
    long result = device->RenderHierarchies(scene);
    if (result != 0 && result != -1) {
      fprintf(stderr, "scene-view: drawing failed (0x%08lx)\n", (unsigned long)result);
      status = 1;
      break;
    }
    Sleep(15);
  }

  if (light != nullptr) light->Release();
  QuonDeleteAllObjects();
  if (IsWindow(window)) DestroyWindow(window);
  return status;
}
