#pragma once
// Names each case of a parameterised test after its table row's "name", so
// that a failing case reads as a sentence in the test's name.

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& tested) const {
    return tested.param.name;
  }
};

}  // namespace testsupport
