// The scene-view program on the headless host: what it shows of a small scene file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/png.h"
#include "ini_writer.h"
#include "tds_writer.h"

namespace {

// Runs scene-view on the file for a few frames; its output in *out, the last frame's pixels in
// *pixels. Returns its exit code.
int View(const std::string &file, std::string *out, std::vector<uint32_t> *pixels) {
  std::string command = "rm -rf frames && mkdir frames && VELMOR_FRAMES=frames '" SCENE_VIEW_PATH
                        "' " + file + " --frames 3 > view.out 2>&1";
  int status = system(command.c_str());
  *out = fixtures::ReadRawFile("view.out");
  int width = 0, height = 0;
  pixels->clear();
  for (int frame = 9; frame >= 0 && pixels->empty(); --frame) {
    char name[64];
    snprintf(name, sizeof(name), "frames/frame-%06d.png", frame);
    vhost::ReadPng(name, pixels, &width, &height);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WriteBytes(const std::string &path, const fixtures::Bytes &bytes) {
  return fixtures::WriteRawFile(path, std::string(bytes.begin(), bytes.end()));
}

// Pixels that are neither black nor the background's colour of the first pixel.
size_t LitPixels(const std::vector<uint32_t> &pixels) {
  size_t lit = 0;
  for (uint32_t p : pixels)
    if ((p & 0xFFFFFF) != 0 && p != pixels[0]) ++lit;
  return lit;
}

TEST(SceneView, ACubeIsShownLitAndInView) {
  ASSERT_TRUE(WriteBytes("cube.3ds", fixtures::TdsCubeFile(false)));
  std::string out;
  std::vector<uint32_t> pixels;
  EXPECT_EQ(View("cube.3ds", &out, &pixels), 0) << out;
  ASSERT_FALSE(pixels.empty()) << "no frame was written: " << out;
  size_t lit = LitPixels(pixels);
  EXPECT_GT(lit, pixels.size() / 50) << "the cube is hardly there: " << lit << " pixels";
  EXPECT_LT(lit, pixels.size()) << "the whole picture is the cube: the camera is inside it";
}

// The cube moved and scaled: far from the origin, behind the first camera, or very large or
// small; and the cube without any material.
TEST(SceneView, AnyCubeIsShownLitAndInView) {
  struct Case {
    const char *name;
    float scale, x, y, z;
    bool materials;
  } cases[] = {
      {"far away", 1, 5000, 300, -8000, true},      {"behind", 1, 0, 0, -50, true},
      {"huge", 10000, 0, 0, 0, true},               {"tiny", 0.001f, 3, 0, 0, true},
      {"no material", 1, 0, 0, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TdsMesh mesh = fixtures::TdsCube(false);
    for (size_t i = 0; i < mesh.vertices.size(); i += 3) {
      mesh.vertices[i] = mesh.vertices[i] * c.scale + c.x;
      mesh.vertices[i + 1] = mesh.vertices[i + 1] * c.scale + c.y;
      mesh.vertices[i + 2] = mesh.vertices[i + 2] * c.scale + c.z;
    }
    std::vector<fixtures::TdsChunk> objects;
    if (c.materials) {
      objects.push_back(fixtures::TdsMaterial("Red", 200, 30, 30));
      objects.push_back(fixtures::TdsMaterial("Blue", 30, 30, 200));
    } else {
      mesh.materials.clear();
    }
    objects.push_back(fixtures::TdsMeshObject(mesh));
    ASSERT_TRUE(WriteBytes("cube.3ds", fixtures::TdsFile(objects)));
    std::string out;
    std::vector<uint32_t> pixels;
    EXPECT_EQ(View("cube.3ds", &out, &pixels), 0) << out;
    ASSERT_FALSE(pixels.empty()) << "no frame was written: " << out;
    size_t lit = LitPixels(pixels);
    EXPECT_GT(lit, pixels.size() / 50) << "the cube is hardly there: " << lit << " pixels";
    EXPECT_LT(lit, pixels.size()) << "the whole picture is the cube: the camera is inside it";
  }
}

TEST(SceneView, SaysWhatItCannotDraw) {
  std::string out;
  std::vector<uint32_t> pixels;
  // Base <- Arm <- Hand: the hand lies a level below what is drawn.
  ASSERT_TRUE(WriteBytes("arm.3ds", fixtures::TdsHierarchyFile()));
  EXPECT_EQ(View("arm.3ds", &out, &pixels), 0) << out;
  EXPECT_NE(out.find("arm.3ds: 1 of its 3 meshes lie below the two levels"), std::string::npos)
      << out;
  // A file with a light only.
  ASSERT_TRUE(WriteBytes("lamp.3ds", fixtures::TdsFile({fixtures::TdsLight("Lamp", 1, 2, 3)})));
  EXPECT_EQ(View("lamp.3ds", &out, &pixels), 1) << out;
  EXPECT_NE(out.find("lamp.3ds: nothing to draw: the file holds no mesh"), std::string::npos)
      << out;
}

}  // namespace
