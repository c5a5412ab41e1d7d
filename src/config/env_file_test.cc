#include "config/env_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "config/settings.h"

namespace {

class EnvFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/envfile_test_XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = tmpl;
    for (const char* k : kKeys) unsetenv(k);
  }
  void TearDown() override {
    std::remove(path_.c_str());
    for (const char* k : kKeys) unsetenv(k);
  }
  void Write(const std::string& content) {
    std::ofstream(path_, std::ios::binary) << content;
  }
  static std::string Get(const char* key) {
    const char* v = std::getenv(key);
    return v ? v : "<unset>";
  }

  static constexpr const char* kKeys[] = {"FP_A", "FP_B", "FP_C", "FP_D", "FP_E", "export FP_F", "FP_F"};
  std::string path_;
};

TEST_F(EnvFileTest, ParsesLinesAsDocumented) {
  Write(
      "# comment line\n"
      "  FP_A  =  spaced value  \r\n"
      "FP_B=\"quoted\"\n"
      "no equals sign here\n"
      "FP_C=a#not a comment\n"
      "   # indented comment\n"
      "export FP_F=1\n"
      "FP_D=\n"
      "FP_D=second\n"
      "FP_E=first\n"
      "FP_E=ignored\n"
      "=empty key\n"
      "\xC2\xA0 FP_A=unicode-trimmed-but-already-set\n");
  config::LoadEnvFile(path_);
  EXPECT_EQ(Get("FP_A"), "spaced value");
  EXPECT_EQ(Get("FP_B"), "\"quoted\"");
  EXPECT_EQ(Get("FP_C"), "a#not a comment");
  EXPECT_EQ(Get("FP_D"), "second");  // an empty first value does not stop the second
  EXPECT_EQ(Get("FP_E"), "first");
  EXPECT_EQ(Get("FP_F"), "<unset>");  // the key was "export FP_F"
}

TEST_F(EnvFileTest, ProcessEnvironmentWinsUnlessEmpty) {
  setenv("FP_A", "from-env", 1);
  setenv("FP_B", "", 1);
  Write("FP_A=from-file\nFP_B=from-file\n");
  config::LoadEnvFile(path_);
  EXPECT_EQ(Get("FP_A"), "from-env");
  EXPECT_EQ(Get("FP_B"), "from-file");
}

TEST_F(EnvFileTest, MissingFileIsIgnored) {
  config::LoadEnvFile(path_ + ".missing");
  EXPECT_EQ(Get("FP_A"), "<unset>");
}

TEST(GetEnvOrDefaultTest, EmptyCountsAsUnset) {
  unsetenv("FP_G");
  EXPECT_EQ(config::GetEnvOrDefault("FP_G", "dflt"), "dflt");
  setenv("FP_G", "", 1);
  EXPECT_EQ(config::GetEnvOrDefault("FP_G", "dflt"), "dflt");
  setenv("FP_G", "v", 1);
  EXPECT_EQ(config::GetEnvOrDefault("FP_G", "dflt"), "v");
  unsetenv("FP_G");
}

}  // namespace
