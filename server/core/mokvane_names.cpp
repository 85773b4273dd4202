/*
 * Translates between a label variable's name and its position through one fixed table. MokvaneName
 * reads the table directly by position, while MokvaneIndex goes the other way through a hash map
 * that the first lookup builds from the same table. Nothing changes after that build, so lookups
 * from several threads need no lock. Both report a miss by value, -1 or nullptr, and callers have
 * to test for it.
 */
#include "server/core/mokvane_names.h"

#include <string>
#include <unordered_map>

// A name's place is its number: "notatki" stands 24th, so its index is 23 and its field id 24.
// Label files hold field ids and the kept-labels file holds indexes, so a name inserted, removed
// or moved would make existing files point at other variables; a new one goes at the end, with
// MOKVANE_COUNT raised along. The compiler rejects too many names but not too few: a dropped comma
// joins two names into one, shifts those after it and leaves a null pointer last, from which
// NameIndex cannot build a key.
const std::array<const char*, MOKVANE_COUNT> MokvaneNames = {
    // 1 to 10
    "nazwa", "nazwa_skr", "kod_kresk", "cena_det", "cena_hurt", "cena_noc", "cena_dod", "cena_zak", "opis_1",
    "opis_2",
    // 11 to 20
    "dostawca_ns", "dostawca_kod", "data_biez", "data_dok", "termin_wazn", "jm", "cena_za_", "producent_ns",
    "producent_kod", "pkwiu",
    // 21 to 30
    "sww", "opis_3", "opis_4", "notatki", "cena_w_euro", "kurs_euro", "opis_partii_1", "opis_partii_2",
    "opis_partii_3", "nr_dok",
    // 31 to 40
    "nr_faktury", "ilosc_towaru", "cena_za_hurt", "cena_za_noc", "czas_biez", "nazwa_skr_dod",
    "kod_kresk_dod", "cena_det_netto", "cena_hurt_netto", "cena_noc_netto",
    // 41 to 50
    "cena_dod_netto", "cena_jedn_det_netto", "cena_jedn_hurt_netto", "cena_jedn_noc_netto",
    "cena_jedn_dod_netto", "cena_za_dod", "nalez_cena_det", "nalez_cena_hurt", "nalez_cena_noc",
    "nalez_cena_dod",
    // 51 to 60
    "nalez_cena_zak", "nalez_cena_det_netto", "nalez_cena_hurt_netto", "nalez_cena_noc_netto",
    "nalez_cena_dod_netto", "nalez_cena_zak_netto", "asortyment_nazwa", "kategoria_nazwa", "producent_nazwa",
    "nowosc",
    // 61 to 70
    "prt_pmid", "prt_nr_partii", "prt_nr_dostawy", "prt_data_dostawy", "prt_data_waznosci",
    "prt_cena_zak_netto", "prt_stawka", "prt_ilosc_dostarczona", "prt_ilosc_pozostala", "prt_opis1",
    // 71 to 80
    "prt_opis2", "prt_opis3", "prt_opis4", "data_kursu_euro", "waluta_nazwa", "waluta_kod", "waluta_kurs",
    "waluta_data_kursu", "cena_det_waluta_netto", "cena_hurt_waluta_netto",
    // 81 to 90
    "cena_noc_waluta_netto", "cena_dod_waluta_netto", "cena_zak_waluta_netto", "cena_det_waluta_brutto",
    "cena_hurt_waluta_brutto", "cena_noc_waluta_brutto", "cena_dod_waluta_brutto", "cena_zak_waluta_brutto",
    "przeznaczenie_eu", "przeznaczenie_none_eu",
    // 91 to 100
    "znacznik_akcyzowy", "kod_cn1", "kod_cn2", "kod_cn3", "grupa_akcyzowa1", "grupa_akcyzowa2",
    "grupa_akcyzowa3", "zawartosc_alkoholu1", "zawartosc_alkoholu2", "zawartosc_alkoholu3",
    // 101 to 110
    "stopien_plato1", "stopien_plato2", "stopien_plato3", "wartosc_opalowa1", "wartosc_opalowa2",
    "wartosc_opalowa3", "cena_max1", "cena_max2", "cena_max3", "ile_akc_jm1",
    // 111 to 120
    "ile_akc_jm2", "ile_akc_jm3", "akc_jm1", "akc_jm2", "akc_jm3", "promocja_sp_nazwa", "promocja_sp_od",
    "promocja_sp_do", "promocja_zak_nazwa", "promocja_zak_od",
    // 121 to 130
    "promocja_zak_do", "pprom_sp_cena_det_netto", "pprom_sp_cena_hurt_netto", "pprom_sp_cena_noc_netto",
    "pprom_sp_cena_dod_netto", "pprom_zak_cena_zak_netto", "pprom_sp_cena_det_brutto",
    "pprom_sp_cena_hurt_brutto", "pprom_sp_cena_noc_brutto", "pprom_sp_cena_dod_brutto",
    // 131 to 140
    "pprom_zak_cena_zak_brutto", "cena_det_walpprom_netto", "cena_hurt_walpprom_netto",
    "cena_noc_walpprom_netto", "cena_dod_walpprom_netto", "cena_zak_walpprom_netto",
    "cena_det_walpprom_brutto", "cena_hurt_walpprom_brutto", "cena_noc_walpprom_brutto",
    "cena_dod_walpprom_brutto",
    // 141 to 150
    "cena_zak_walpprom_brutto", "cena_det_jed_wal_netto", "cena_hurt_jed_wal_netto",
    "cena_noc_jed_wal_netto", "cena_dod_jed_wal_netto", "promocja_sp_od_HM", "promocja_sp_do_HM",
    "promocja_zak_od_HM", "promocja_zak_do_HM", "stawka_vat",
    // 151 to 160
    "ilosc_towaru_poz", "nazwa_kraju_pochodzenia", "kod_kraju_pochodzenia", "produkt_polski",
    "zdjecie_flagi", "zdjecie_towaru", "pref_plu", "pref_plu_dod", "nazwa_botaniczna", "flaga_ue",
    // 161 to 170
    "ile_w_zgrzewce", "odbiorca_ns", "odbiorca_kod", "grupa_gtu", "podlega_mpp", "status_do_zam", "zywnosc",
    "jm_ceny_jednostkowej", "ile_w_calosci", "min_cena_sp_tillvo",
    // 171 to 180
    "min_cena_sp_tillvo_netto", "min_cena_walsp_tillvo", "min_cena_walsp_tillvo_netto", "rabat_proc_cdet",
    "rabat_proc_churt", "rabat_proc_cdod", "rabat_proc_cnoc", "rabat_proc_czak", "prt_cena_sp",
    "prt_cena_sp_netto",
    // 181 to 190
    "waga", "szerokosc", "wysokosc", "glebokosc", "skladowanie", "ile_na_palecie", "kod_sklepu",
    "najnizsza_cena_det", "najnizsza_cena_det_netto", "najnizsza_cena_noc",
    // 191 to 200
    "najnizsza_cena_noc_netto", "najnizsza_cena_hurt", "najnizsza_cena_hurt_netto", "najnizsza_cena_dod",
    "najnizsza_cena_dod_netto", "najnizsza_cena_det_wal", "najnizsza_cena_det_wal_netto",
    "najnizsza_cena_noc_wal", "najnizsza_cena_noc_wal_netto", "najnizsza_cena_hurt_wal",
    // 201 to 210
    "najnizsza_cena_hurt_wal_netto", "najnizsza_cena_dod_wal", "najnizsza_cena_dod_wal_netto",
    "opakowanie_nazwa", "opakowanie_nazwa_skr", "opakowanie_kod_kresk", "tandem", "ile_w_opak",
    "opakowanie_cena_det", "opakowanie_cena_det_netto",
    // 211 to 220
    "tandem_cena_det", "tandem_cena_det_netto", "tandem_cena_jedn_det", "tandem_cena_jedn_det_netto",
    "tandem_nalez_cena_det", "tandem_nalez_cena_det_netto", "reg_typ_reguly_nazwa", "reg_nazwa_reguly",
    "reg_typ_karty", "reg_data_od",
    // 221 to 230
    "reg_data_do", "reg_priorytet", "reg_cykl_od", "reg_cykl_do", "reg_cykl_dni",
    "reg_promowanie_RavelMobile", "reg_wybrane_dod_parametry_reguly", "reg_parametry_towaru", "reg_towary1",
    "reg_towary1_opis",
    // 231 to 240
    "reg_asortymenty1", "reg_asortymenty1_opis", "reg_towary2", "reg_towary2_opis", "reg_asortymenty2",
    "reg_asortymenty2_opis", "reg_towary_wg_list_i_asort1", "reg_towary_wg_list_i_asort1_opis",
    "reg_towary_wg_list_i_asort2", "reg_towary_wg_list_i_asort2_opis",
    // 241 to 250
    "reg_towar_cena_koncowa", "promocja_sp_szczegoly_promocji", "promocja_zak_szczegoly_promocji",
    "opakowanie_jednor1", "opakowanie_jednor2", "opakowanie_jednor3", "opakowanie_jednor4",
    "opakowanie_jednor5", "reg_poleDyn_RavelNazwa1", "reg_poleDyn_RavelWartosc1",
    // 251 to 260
    "reg_poleDyn_RavelNazwa2", "reg_poleDyn_RavelWartosc2", "reg_poleDyn_RavelNazwa3",
    "reg_poleDyn_RavelWartosc3", "reg_poleDyn_RavelNazwa4", "reg_poleDyn_RavelWartosc4",
    "reg_poleDyn_RavelNazwa5", "reg_poleDyn_RavelWartosc5", "reg_poleDyn_RavelNazwa6",
    "reg_poleDyn_RavelWartosc6",
    // 261 to 270
    "reg_poleDyn_RavelNazwa7", "reg_poleDyn_RavelWartosc7", "reg_poleDyn_RavelNazwa8",
    "reg_poleDyn_RavelWartosc8", "reg_poleDyn_RavelNazwa9", "reg_poleDyn_RavelWartosc9",
    "reg_poleDyn_RavelNazwa10", "reg_poleDyn_RavelWartosc10", "reg_poleDyn_RavelNazwa11",
    "reg_poleDyn_RavelWartosc11",
    // 271 to 280
    "reg_poleDyn_RavelNazwa12", "reg_poleDyn_RavelWartosc12", "reg_poleDyn_RavelNazwa13",
    "reg_poleDyn_RavelWartosc13", "reg_poleDyn_RavelNazwa14", "reg_poleDyn_RavelWartosc14",
    "reg_poleDyn_RavelNazwa15", "reg_poleDyn_RavelWartosc15", "reg_poleDyn_RavelNazwa16",
    "reg_poleDyn_RavelWartosc16",
    // 281 to 290
    "reg_poleDyn_RavelNazwa17", "reg_poleDyn_RavelWartosc17", "reg_poleDyn_RavelNazwa18",
    "reg_poleDyn_RavelWartosc18", "reg_poleDyn_RavelNazwa19", "reg_poleDyn_RavelWartosc19",
    "reg_poleDyn_RavelNazwa20", "reg_poleDyn_RavelWartosc20", "reg_towary1_kategorie", "reg_towary1_kody",
    // 291 to 300
    "reg_towary1_param_kat", "reg_towary2_kategorie", "reg_towary2_kody", "reg_towary2_param_kat",
    "reg_towary_wg_list_i_asort1_kategorie", "reg_towary_wg_list_i_asort1_kody",
    "reg_towary_wg_list_i_asort1_param_kat", "reg_towary_wg_list_i_asort2_kategorie",
    "reg_towary_wg_list_i_asort2_kody", "reg_towary_wg_list_i_asort2_param_kat",
    // 301 to 310
    "reg_towar_cena_koncowa_cena_jedn", "cena_jedn_najnizsza_cena_det", "cena_jedn_najnizsza_cena_det_netto",
    "cena_jedn_najnizsza_cena_hurt", "cena_jedn_najnizsza_cena_hurt_netto", "cena_jedn_najnizsza_cena_dod",
    "cena_jedn_najnizsza_cena_dod_netto", "cena_jedn_najnizsza_cena_noc",
    "cena_jedn_najnizsza_cena_noc_netto", "cena_jedn_pprom_cena_det",
    // 311 to 320
    "cena_jedn_pprom_cena_hurt", "cena_jedn_pprom_cena_noc", "cena_jedn_pprom_cena_dod",
    "cena_jedn_pprom_cena_det_netto", "cena_jedn_pprom_cena_hurt_netto", "cena_jedn_pprom_cena_noc_netto",
    "cena_jedn_pprom_cena_dod_netto", "cena_jedn_pprom_cena_det_wal", "cena_jedn_pprom_cena_hurt_wal",
    "cena_jedn_pprom_cena_noc_wal",
    // 321 to 330
    "cena_jedn_pprom_cena_dod_wal", "cena_jedn_pprom_cena_det_wal_netto",
    "cena_jedn_pprom_cena_hurt_wal_netto", "cena_jedn_pprom_cena_noc_wal_netto",
    "cena_jedn_pprom_cena_dod_wal_netto", "cena_jedn_najnizsza_cena_det_wal",
    "cena_jedn_najnizsza_cena_hurt_wal", "cena_jedn_najnizsza_cena_dod_wal",
    "cena_jedn_najnizsza_cena_noc_wal", "cena_jedn_najnizsza_cena_det_wal_netto",
    // 331 to 339
    "cena_jedn_najnizsza_cena_hurt_wal_netto", "cena_jedn_najnizsza_cena_dod_wal_netto",
    "cena_jedn_najnizsza_cena_noc_wal_netto", "prt_ilosc_partii", "lokalizacja", "prt_ilosc_rezerwacji",
    "reg_Parametry_RavelMobile", "reg_Towary_RavelMobile", "produkt_drs",
};

namespace {

// Gives the name-to-index map, built on the first call and kept until the program ends. The keys
// are views of the string literals in MokvaneNames, which live as long as the program, so no name
// is copied and no key can dangle. A call made while another file's globals are being set up still
// gets a full map, as the table holds only constants and is ready before then.
const std::unordered_map<std::string_view, int>& NameIndex() {
  // The language runs this initializer once even when two threads make the first call together;
  // the second waits until the map is full.
  static const std::unordered_map<std::string_view, int> index = [] {
    std::unordered_map<std::string_view, int> m;
    // Room for 678 entries while 339 go in: filling never rehashes, and at the default load factor
    // of 1 there are at least two buckets for each name.
    m.reserve(MOKVANE_COUNT * 2);
    // The first name wins, should the table ever hold a name twice.
    for (int i = 0; i < MOKVANE_COUNT; ++i) m.emplace(MokvaneNames[i], i);
    return m;
  }();
  return index;
}

}  // namespace

// Hashes the whole name, then compares it byte for byte, so "Nazwa" and "nazwa " both give -1, and
// so does an empty name, as no entry is empty. Look an index up here rather than work it out from
// a pattern: field ids 42 to 45 run det, hurt, noc, dod, while 326 to 329 run det, hurt, dod, noc.
int MokvaneIndex(std::string_view name) {
  const auto& m = NameIndex();
  auto it = m.find(name);
  // MokvaneFieldId relies on the -1, as it adds 1 to whatever comes back: "notatki" gives 23 and
  // so field id 24, an unknown name gives -1 and so 0. Another value for a miss could turn unknown
  // names into real field ids.
  return it == m.end() ? -1 : it->second;
}

// Takes an index, not a field id: for "notatki" pass 23, since 24 gives "cena_w_euro", the next
// variable. The pointer is to a string literal, so the caller must not free it and may keep it.
const char* MokvaneName(int index) {
  // Tested before the cast below, because -1 as std::size_t is a huge number and operator[] of
  // std::array does not check its bounds. A miss from MokvaneIndex passed straight in thus ends as
  // nullptr, as does 339, one past the last index.
  if (index < 0 || index >= MOKVANE_COUNT) return nullptr;
  return MokvaneNames[static_cast<std::size_t>(index)];
}
