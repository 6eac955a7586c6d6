// Helpers for the engine tests: a throw-away assets folder that a test
// fills with its own prefab and scene files, and a headless engine on it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/render.h"

namespace engine_test {

// The renderer's kernels set to the plain ones or not for a scope, then put
// back as they were.
class Plain_Lanes_Scope {
 public:
  explicit Plain_Lanes_Scope(bool plain) : was_(engine::Plain_Lanes()) {
    engine::Set_Plain_Lanes(plain);
  }
  ~Plain_Lanes_Scope() { engine::Set_Plain_Lanes(was_); }
  Plain_Lanes_Scope(const Plain_Lanes_Scope&) = delete;
  Plain_Lanes_Scope& operator=(const Plain_Lanes_Scope&) = delete;

 private:
  bool was_;
};

class Temp_Assets {
 public:
  Temp_Assets() {
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("brumvale_engine_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir_ / "prefabs");
    std::filesystem::create_directories(dir_ / "scenes");
  }
  ~Temp_Assets() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void Prefab(const std::string& path, const std::string& xml) {
    Write("prefabs/" + path + ".xml", xml);
  }
  void Scene(const std::string& name, const std::string& xml) {
    Write("scenes/" + name + ".xml", xml);
  }
  std::string Dir() const { return dir_.string(); }

 private:
  std::filesystem::path dir_;
  void Write(const std::string& rel, const std::string& text) {
    auto p = dir_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
};

inline engine::Config Headless(const std::string& assets, int w = 320, int h = 180) {
  engine::Config c;
  c.headless = true;
  c.width = w;
  c.height = h;
  c.assets_dir = assets;
  return c;
}

}  // namespace engine_test
