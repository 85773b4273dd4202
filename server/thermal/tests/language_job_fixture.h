#pragma once
// The job tests of a language: its paint context over a table of
// variables, a screen of 96 pixels an inch, and one element painted in its
// own pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "server/thermal/thermal_fonts.h"

template <class Context, AnsiString (*Paint)(thermal::Bazowy&, std::uint8_t, Context&)>
struct LanguageJobFixture : ::testing::Test {
  thermal::Variables vars;
  Context ctx;
  void SetUp() override {
    thermal::screen_dpi = 96;
    ctx.Mokvane = &vars;
  }
  std::string PaintOne(thermal::Bazowy& e) { return Paint(e, e.layer, ctx); }
};
