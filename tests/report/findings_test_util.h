// Helpers shared by the findings tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/analysis.h"

namespace corvane::testutil {

inline std::vector<std::string> ids(const std::vector<Finding>& fs) {
  std::vector<std::string> out;
  for (const auto& f : fs) out.push_back(f.ID);
  return out;
}

inline const Finding* byID(const std::vector<Finding>& fs, const std::string& id) {
  for (const auto& f : fs)
    if (f.ID == id) return &f;
  return nullptr;
}

// Field-by-field comparison so a failure names the field that differs.
inline void expectFinding(const Finding& got, const Finding& want) {
  EXPECT_EQ(got.ID, want.ID);
  EXPECT_EQ(got.Category, want.Category) << want.ID;
  EXPECT_EQ(got.Severity, want.Severity) << want.ID;
  EXPECT_EQ(got.Tension, want.Tension) << want.ID;
  EXPECT_EQ(got.Mechanism, want.Mechanism) << want.ID;
  EXPECT_EQ(got.OwnerRole, want.OwnerRole) << want.ID;
  EXPECT_EQ(got.Artifact, want.Artifact) << want.ID;
  EXPECT_EQ(got.Timeline, want.Timeline) << want.ID;
  EXPECT_EQ(got.Title, want.Title) << want.ID;
  EXPECT_EQ(got.Detail, want.Detail) << want.ID;
  EXPECT_EQ(got.NextAction, want.NextAction) << want.ID;
  EXPECT_EQ(got.Score, want.Score) << want.ID;
  EXPECT_EQ(got.Confidence, want.Confidence) << want.ID;
}

}  // namespace corvane::testutil
