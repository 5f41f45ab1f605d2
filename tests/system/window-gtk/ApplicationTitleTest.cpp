// The caption of the program's message boxes, made from its file's path.
#include <gtest/gtest.h>

#include <string>

#include "app/ApplicationTitle.h"

namespace zv::test {
namespace {

TEST(ApplicationTitle, IsTheFileNameUpToItsFirstDotWithAllButTheFirstLetterInLowerCase) {
  struct Case {
    const char* path;
    const char* title;
  };
  const Case cases[] = {
      {"/usr/bin/zembroview", "zembroview"},
      {"/opt/x/ZEMBROVIEW.EXE", "Zembroview"},
      {"My.Prog.name", "My"},
      {"", ""},
      {"/a.b/Cam", "Cam"},
      {"CamView", "Camview"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplicationTitle(c.path), c.title) << "path \"" << c.path << "\"";
  }
}

}  // namespace
}  // namespace zv::test
