// The label variable name table and the quantity rule.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "server/core/job_state.h"
#include "server/core/mokvane_names.h"

namespace {

// Indexes count from 0 and field IDs from 1, so index 0 is field 1. Checking both lookups against
// the same loop counter catches a name that resolves to another entry's position.
TEST(MokvaneNames, EveryNameMapsToItsFieldIdAndBack) {
  std::set<std::string> seen;
  for (int i = 0; i < MOKVANE_COUNT; ++i) {
    const char* name = MokvaneName(i);
    // An assertion that ends the test here, because the next line builds a std::string from the
    // pointer, which is undefined for null.
    ASSERT_NE(name, nullptr) << i;
    EXPECT_TRUE(seen.insert(name).second) << "duplicate name " << name;
    EXPECT_EQ(MokvaneIndex(name), i) << name;
    EXPECT_EQ(MokvaneFieldId(name), i + 1) << name;
  }
  // The count is written out rather than taken from MOKVANE_COUNT, so a table that grows or
  // shrinks fails here even when its names still map back.
  EXPECT_EQ(seen.size(), 339u);
  EXPECT_EQ(MokvaneName(-1), nullptr);
  EXPECT_EQ(MokvaneName(339), nullptr);
}

// The first variable of every ten and the last: a shifted or missing name
// anywhere moves one of these.
TEST(MokvaneNames, FieldIdsOfTheTable) {
  struct Row { int fieldId; const char* name; };
  const Row rows[] = {
    {1, "nazwa"},
    {11, "dostawca_ns"},
    {21, "sww"},
    {31, "nr_faktury"},
    {41, "cena_dod_netto"},
    {51, "nalez_cena_zak"},
    {61, "prt_pmid"},
    {71, "prt_opis2"},
    {81, "cena_noc_waluta_netto"},
    {91, "znacznik_akcyzowy"},
    {101, "stopien_plato1"},
    {111, "ile_akc_jm2"},
    {121, "promocja_zak_do"},
    {131, "pprom_zak_cena_zak_brutto"},
    {141, "cena_zak_walpprom_brutto"},
    {151, "ilosc_towaru_poz"},
    {161, "ile_w_zgrzewce"},
    {171, "min_cena_sp_tillvo_netto"},
    {181, "waga"},
    {191, "najnizsza_cena_noc_netto"},
    {201, "najnizsza_cena_hurt_wal_netto"},
    {211, "tandem_cena_det"},
    {221, "reg_data_do"},
    {231, "reg_asortymenty1"},
    {241, "reg_towar_cena_koncowa"},
    {251, "reg_poleDyn_RavelNazwa2"},
    {261, "reg_poleDyn_RavelNazwa7"},
    {271, "reg_poleDyn_RavelNazwa12"},
    {281, "reg_poleDyn_RavelNazwa17"},
    {291, "reg_towary1_param_kat"},
    {301, "reg_towar_cena_koncowa_cena_jedn"},
    {311, "cena_jedn_pprom_cena_hurt"},
    {321, "cena_jedn_pprom_cena_dod_wal"},
    {331, "cena_jedn_najnizsza_cena_hurt_wal_netto"},
    {339, "produkt_drs"},
    {3, "kod_kresk"}, {24, "notatki"}, {30, "nr_dok"}, {37, "kod_kresk_dod"}, {62, "prt_nr_partii"},
    {146, "promocja_sp_od_HM"}, {154, "produkt_polski"}, {160, "flaga_ue"}, {206, "opakowanie_kod_kresk"},
    {226, "reg_promowanie_RavelMobile"}, {337, "reg_Parametry_RavelMobile"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(MokvaneFieldId(r.name), r.fieldId) << r.name;
    // MokvaneName takes the index, one less than the field ID: "notatki" is field 24 and index 23.
    EXPECT_STREQ(MokvaneName(r.fieldId - 1), r.name);
  }
}

TEST(MokvaneNames, MatchIsExact) {
  const char* misses[] = {"NAZWA", "Nazwa", "nazwA", " nazwa", "nazwa ", "nazwa\t", "", "nazw", "nazwa_",
                          "promocja_sp_od_hm", "reg_parametry_ravelmobile",
                          // control items of the fronts are no variables
                          "ilosc", "drukarka", "format", "blad", "ostrzezenie", "ile_w_buf", "wersja", "zajety"};
  for (const char* m : misses) EXPECT_EQ(MokvaneIndex(m), -1) << '"' << m << '"';
  // The explicit length keeps the trailing NUL in the view. Passed as a plain C string, the text
  // would end at the NUL and match "nazwa".
  EXPECT_EQ(MokvaneIndex(std::string_view("nazwa\0", 6)), -1);
}

// The rows expect a whole decimal number with an optional sign, within the signed 32-bit range,
// cut to its low 16 bits: 70000 - 65536 = 4464, and -1 becomes 65535. Other text gives 0, the same
// result as a real "0". The row -2147483649 tells refusal from cutting, since its low 16 bits
// would be 65535.
TEST(Quantity, TextRule) {
  struct Row { const char* text; std::uint16_t want; };
  const Row rows[] = {
      {"3", 3}, {"0", 0}, {"65535", 65535}, {"65536", 0}, {"65537", 1}, {"70000", 4464},
      {"-1", 65535}, {"+7", 7}, {"007", 7}, {"2147483647", 65535}, {"-2147483648", 0},
      {"2147483648", 0}, {"-2147483649", 0}, {"99999999999999999999", 0},
      {"", 0}, {"abc", 0}, {"2.5", 0}, {"2.500000", 0}, {"3.0", 0}, {"1e2", 0}, {"-", 0}, {"+", 0},
      {" 3", 0}, {"3 ", 0}, {"0x10", 0}, {"$10", 0}, {"3a", 0}, {"null", 0}, {"true", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(QuantityFromText(r.text), r.want) << '"' << r.text << '"';
}

}  // namespace
