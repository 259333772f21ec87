#pragma once
// Names each case of a parameterised test after its table row's "name".

#include <gtest/gtest.h>

#include <string>

namespace dbtest {

struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& tested) const {
    return tested.param.name;
  }
};

}  // namespace dbtest
