#include <gtest/gtest.h>

#include <cstdio>

#include "editor/editor_settings.h"
#include "editor_fixture.h"

TEST_F(EditorTest, LabelFileArgumentTakesTheWholeRestAsOneName) {
  const AnsiString file = dir + "/my label.qxs";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fclose(f);
  struct Case {
    AnsiString line;
    AnsiString name;
  } cases[] = {
      {"", ""},
      {"-lang:EN", ""},
      {"  -lang:EN  ", ""},
      {"-lang:EN a.qxs", "a.qxs"},
      {"/lang:EN a.qxs", "a.qxs"},
      {"-lang:ENG a.qxs", "a.qxs"},
      {"a.qxs -lang:PL", "a.qxs"},
      {"a.qxs b.qxs", "a.qxs b.qxs"},       // two names are one (missing) file
      {file, file},                        // blanks stay inside the name
      {"\"" + file + "\"", file},          // quotes go when no such file exists
      {"-lang:EN \"" + file + "\"", file},
  };
  for (const Case& c : cases) EXPECT_EQ(LabelFileArgument(c.line), c.name) << c.line;
}

TEST_F(EditorTest, CommandLineJoinsTheParameters) {
  SetCommandLine({"-lang:EN", "my", "label.qxs"});
  EXPECT_EQ(EditorCommandLine(), "-lang:EN my label.qxs");
  SetCommandLine({});
  EXPECT_EQ(EditorCommandLine(), "");
}

TEST(EditorScale, BaseDpmRoundsUp) {
  const int table[][2] = {{96, 4}, {120, 5}, {144, 6}, {192, 8}, {0, 1}, {72, 3}};
  for (const auto& row : table) EXPECT_EQ(BaseDpmFor(row[0]), row[1]) << row[0];
}

TEST_F(EditorTest, SamplesComeFromTheExamplesWithoutTheMarker) {
  {
    auto reg = EditorKey();
    for (int i = 0; i < kFieldCount; ++i)
      if (i != 45) reg->WriteString("mok_" + std::to_string(i), "saved");
    reg->WriteString("mok_4_type", "C");
  }
  EditorView view(96);
  char letter = 0;
  LoadSampleValues(view, letter);
  EXPECT_EQ(view.moks[0], view.mok_info[0].example);
  EXPECT_EQ(view.moks[100], view.mok_info[100].example);
  EXPECT_EQ(letter, 'A');
}

TEST_F(EditorTest, SavedSamplesAreReadWhenTheMarkerIsThere) {
  {
    auto reg = EditorKey();
    reg->WriteString("mok_45", "notes");
    reg->WriteString("mok_0", "X");
    reg->WriteString("mok_34", "1999-12-31");
    reg->WriteString("mok_35", "23:59");
    reg->WriteInteger("mok_1", 7);  // not a string: the example stays
    reg->WriteString("mok_2_type", "C");
  }
  EditorView view(96);
  char letter = 0;
  LoadSampleValues(view, letter);
  EXPECT_EQ(view.moks[0], "X");
  EXPECT_EQ(view.moks[45], "notes");
  EXPECT_EQ(view.moks[1], view.mok_info[1].example);
  EXPECT_EQ(view.moks[2], view.mok_info[2].example);
  // The date and time samples always come from the clock.
  EXPECT_EQ(view.moks[34], TodaySample());
  EXPECT_EQ(view.moks[34].size(), 10u);
  EXPECT_EQ(view.moks[34][4], '-');
  EXPECT_EQ(view.moks[35].size(), 5u);
  EXPECT_EQ(view.moks[35][2], ':');
  // The letter of index 4 is the one that stays; none there gives 'A'.
  EXPECT_EQ(letter, 'A');
  EditorKey()->WriteString("mok_4_type", "D");
  LoadSampleValues(view, letter);
  EXPECT_EQ(letter, 'D');
  EditorKey()->WriteString("mok_4_type", "");
  LoadSampleValues(view, letter);
  EXPECT_EQ(letter, 'A');
}

TEST_F(EditorTest, ReadingCreatesNoKey) {
  EditorView view(96);
  char letter = 0;
  LoadSampleValues(view, letter);
  const TNewLabelDefaults d = ReadNewLabelDefaults();
  EXPECT_EQ(ReadInstallFolder(), "");
  EXPECT_FALSE(EditorKeyExists());
  EXPECT_EQ(letter, 'A');
  EXPECT_EQ(d.label_width_mm, 90);
  EXPECT_EQ(d.grid_x_mm, 3);
}

TEST_F(EditorTest, NewLabelDefaultsFromGridAndLabel) {
  struct Case {
    bool as_integer;
    int grid, label;
    int gx, gy, w, h;
  } cases[] = {
      {true, 773, 100 + 50 * 65536, 5, 3, 100, 50},
      {true, 1 + 3 * 256, 9 + 50 * 65536, 3, 3, 90, 90},       // parts out of range
      {true, 11 + 3 * 256, 1190 + 50 * 65536, 3, 3, 90, 90},
      {true, 10 + 2 * 256, 10 + 1189 * 65536, 10, 2, 10, 1189},
      {true, -1, -1, 3, 3, 90, 90},
      {false, 773, 100 + 50 * 65536, 3, 3, 90, 90},            // strings are not integers
  };
  for (const Case& c : cases) {
    {
      auto reg = EditorKey();
      if (c.as_integer) {
        reg->WriteInteger("Grid", c.grid);
        reg->WriteInteger("Label", c.label);
      } else {
        reg->WriteString("Grid", std::to_string(c.grid));
        reg->WriteString("Label", std::to_string(c.label));
      }
    }
    const TNewLabelDefaults d = ReadNewLabelDefaults();
    EXPECT_EQ(d.grid_x_mm, c.gx) << c.grid;
    EXPECT_EQ(d.grid_y_mm, c.gy) << c.grid;
    EXPECT_EQ(d.label_width_mm, c.w) << c.label;
    EXPECT_EQ(d.label_height_mm, c.h) << c.label;
  }
}

TEST_F(EditorTest, InstallFolderIsAStringOrNothing) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(kInstallKey, true));
  reg.WriteInteger("Binaria", 5);
  EXPECT_EQ(ReadInstallFolder(), "");
  reg.WriteString("Binaria", "C:\\Mokvane");
  EXPECT_EQ(ReadInstallFolder(), "C:\\Mokvane");
}
