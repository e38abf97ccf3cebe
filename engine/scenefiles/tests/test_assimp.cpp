// Interoperability: a small model exported by the assimp tool to .3ds and .x loads with the
// vertex and face counts per mesh that the tool itself reports for the exported file. Skipped
// when the tool is not installed.
#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <utility>

#include "SceneFileTest.h"

namespace {

typedef std::vector<std::pair<int, int>> Counts;  // (vertices, faces) per mesh, sorted

std::string Shell(const std::string &command) {
  std::string out;
  FILE *p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), p)) > 0;) out.append(buffer, n);
  pclose(p);
  return out;
}

bool HaveAssimp() { return Shell("command -v assimp").find("assimp") != std::string::npos; }

// The "[vertices / bones / faces | types]" lines of "assimp info".
Counts InfoCounts(const std::string &info) {
  Counts counts;
  std::istringstream in(info);
  std::string line;
  bool inMeshes = false;
  while (std::getline(in, line)) {
    if (line.find("Meshes:  (name)") != std::string::npos) {
      inMeshes = true;
      continue;
    }
    size_t open = line.find("): [");
    if (!inMeshes || open == std::string::npos) {
      if (inMeshes && line.empty()) break;
      continue;
    }
    int vertices = 0, bones = 0, faces = 0;
    if (sscanf(line.c_str() + open + 4, "%d / %d / %d", &vertices, &bones, &faces) == 3)
      counts.push_back({vertices, faces});
  }
  std::sort(counts.begin(), counts.end());
  return counts;
}

// Distinct vertices (position and texture coordinates) and faces of every triangle mesh the
// load listed: the tool joins identical vertices before it counts, and the exported files
// carry no normals of their own.
Counts EngineCounts(QnObjectArray &list) {
  Counts counts;
  for (int i = 0; i < list.GetCount(); ++i) {
    QnObject *o = list.Seek(i);
    if (o == nullptr || o->GetClassID() != QNCID_TRIMESH) continue;
    QnMesh *mesh = static_cast<QnMesh *>(o);
    std::set<std::vector<float>> distinct;
    for (int v = 0; v < mesh->GetVertexCount(); ++v) {
      QnVertex x;
      mesh->GetVertex(v, &x);
      distinct.insert({x.x, x.y, x.z, x.u, x.v});
    }
    counts.push_back({(int)distinct.size(), mesh->GetFaceCount()});
  }
  std::sort(counts.begin(), counts.end());
  return counts;
}

// A cube and a pyramid as two objects of a Wavefront text file.
const char kModel[] =
    "o Box\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
    "f 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n"
    "o Roof\n"
    "v 3 0 0\nv 4 0 0\nv 4 1 0\nv 3 1 0\nv 3.5 0.5 1\n"
    "f 9 11 10\nf 9 12 11\nf 9 10 13\nf 10 11 13\nf 11 12 13\nf 12 9 13\n";

}  // namespace

TEST_F(SceneFileTest, AssimpExportsLoadWithTheCountsAssimpReports) {
  if (!HaveAssimp()) GTEST_SKIP() << "assimp is not installed";
  std::string model = Text("model.obj", kModel);
  for (const char *extension : {".3ds", ".x"}) {
    SCOPED_TRACE(extension);
    std::string exported = m_Dir + "/model" + extension;
    Shell("assimp export '" + model + "' '" + exported + "'");
    Counts expected = InfoCounts(Shell("assimp info '" + exported + "'"));
    ASSERT_EQ(2u, expected.size());
    QnObjectArray list;
    ASSERT_NE(0, QuonLoadSceneFile(exported.c_str(), m_Scene, nullptr, &list));
    EXPECT_EQ(expected, EngineCounts(list));
  }
}
