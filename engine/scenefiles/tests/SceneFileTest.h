// Shared fixture of the scene-file tests: a fresh scene, a temporary folder for the files the
// writers make, and an empty registry after every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Quon.h"
#include "QuonSceneFile.h"
#include "image_writer.h"
#include "temp_dir.h"

class SceneFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Dir = fixtures::MakeTempDir("scenefiles");
    ASSERT_FALSE(m_Dir.empty());
    m_Scene = QuonCreateSceneManager("World");
    ASSERT_NE(nullptr, m_Scene);
  }
  void TearDown() override { EXPECT_EQ(0, QuonDeleteAllObjects()); }

  // Writes the bytes under the name in the test's folder and returns the path.
  std::string File(const std::string &name, const fixtures::Bytes &bytes) {
    std::string path = m_Dir + "/" + name;
    EXPECT_TRUE(fixtures::WriteFile(path, bytes));
    return path;
  }
  std::string Text(const std::string &name, const std::string &text) {
    return File(name, fixtures::Bytes(text.begin(), text.end()));
  }

  // The scene's latest object of that name when it is a moveable, else NULL.
  QnMoveable *Moveable(const char *name) {
    QnObject *o = m_Scene->GetObjectByName(name);
    return o != nullptr && o->GetClassID() == QNCID_MOVEABLE ? static_cast<QnMoveable *>(o)
                                                             : nullptr;
  }
  // Names of the objects of a list, in list order.
  static std::vector<std::string> Names(QnObjectArray &list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i) {
      QnObject *o = list.Seek(i);
      names.push_back(o != nullptr && o->GetName() != nullptr ? o->GetName() : "");
    }
    return names;
  }

  std::string m_Dir;
  QnSceneManager *m_Scene = nullptr;
};
