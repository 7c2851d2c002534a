/*
 * The name rule is checked on a table of near misses, and the directory search on real files. The
 * fixture gives each test an empty temporary directory and removes it afterwards; tests fill it
 * through add and query it through hashed.
 */
#include "http/system_trust.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace viravi::http {
namespace {

TEST(SystemTrust, HashedNamesAreEightLowercaseHexDigitsADotAndASequenceNumber) {
  const struct {
    const char* name;
    bool hashed;
  } cases[] = {
      {"5ad8a5d6.0", true},
      {"002c0b4f.12", true},
      {"5ad8a5d6.r0", false},
      {"5AD8A5D6.0", false},
      {"5ad8a5d.0", false},
      {"5ad8a5d6a.0", false},
      {"5ad8a5d6.", false},
      {"5ad8a5d60", false},
      {"5ad8a5g6.0", false},
      {"ca-certificates.crt", false},
      {"ISRG_Root_X1.pem", false},
      {"5ad8a5d6.0.pem", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isHashedCertificateName(c.name), c.hashed) << c.name;
}

class SystemTrustDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests of this fixture do not share a directory.
    path_ = std::filesystem::temp_directory_path() /
            ("viravi-trust-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left; a stray hashed name would break the negative
    // test.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directory(path_);
  }
  void TearDown() override { std::filesystem::remove_all(path_); }

  // The temporary stream closes at the end of the statement, so the file exists before the next
  // call.
  void add(const char* name) { std::ofstream(path_ / name) << "x"; }
  bool hashed() const { return hasHashedCertificates(path_.c_str()); }

  std::filesystem::path path_;
};

TEST_F(SystemTrustDirectory, WithoutHashedNamesIsNotAHashedDirectory) {
  EXPECT_FALSE(hashed());
  add("ca-certificates.crt");
  add("ISRG_Root_X1.pem");
  add("5ad8a5d6.r0");
  EXPECT_FALSE(hashed());
}

TEST_F(SystemTrustDirectory, OneHashedNameAmongOthersIsEnough) {
  add("ca-certificates.crt");
  add("ISRG_Root_X1.pem");
  add("4042bcee.0");
  EXPECT_TRUE(hashed());
}

TEST_F(SystemTrustDirectory, MissingDirectoryIsNotAHashedDirectory) {
  EXPECT_FALSE(hasHashedCertificates((path_ / "missing").c_str()));
  add("4042bcee.0");
  // The path names a regular file, so opening it as a directory fails, although its own name would
  // match.
  EXPECT_FALSE(hasHashedCertificates((path_ / "4042bcee.0").c_str()));
}

}  // namespace
}  // namespace viravi::http
