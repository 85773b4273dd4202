/*
 * Supplies the label editor's view state: the table of label fields with their captions, sample
 * texts and length limits, the scale in dots per millimetre, and the view the program currently
 * works with. Building a view sets its scale, fills its catalogue from the built-in table,
 * offering some of the texts to the language database, and then takes the examples as its samples.
 * Lookups turn a field id into a table position and use that position in the catalogue or in the
 * samples, which share one order. CurrentView gives the view last set, or a built-in one made when
 * first needed.
 */
#include "labeldoc/editor_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "lib/lang/lg_tools.h"
#include "platform/gui/gdi.h"

namespace {

// One row of the built-in field table. A row's position matters as much as its content:
// LocalisedCaption and LocalisedExample pick rows by position, and text ids are numbered in that
// order, so a row inserted among the first 46 would push later rows onto the wrong texts. New rows
// belong at the end. The array bound is kFieldCount: more rows than that do not compile, while
// missing ones would be zero-filled, with a null caption that FillFieldCatalogue cannot turn into
// a string.
struct CatalogueRow {
  // Not usable as a key: rows 37 and 38 have the same caption but the ids 29 and 15.
  // FillFieldCatalogue puts the blank in front, so a caption typed here with its own blank would
  // end up with two.
  const char* caption;  // UTF-8, without the leading blank
  // Becomes the catalogue's example and, through it, the view's first sample for the field, so
  // SampleOf(4) starts as 99,99 from row 5. For the rows LocalisedExample accepts it is only the
  // fallback text.
  const char* example;  // UTF-8
  // The number by which label elements name the field; it must be unique, because FindField stops
  // at the first match. It is not the row's position: row 3 has id 36 and row 5 has id 4. From row
  // 46 on the id is the position plus one, up to 339 in row 338. That is more than a byte holds,
  // so the type is wider than that of the two members below.
  std::int32_t field_id;
  // The rows use the values 0, 1 and 2. It is set by hand for each row and copied as it is;
  // nothing here derives it from the example text.
  unsigned char value_kind;
  // MaxLengthOf hands this out. The largest value in the table, 255, is also the largest the type
  // can hold, so a longer limit needs a wider type here, in the catalogue entry and in
  // MaxLengthOf. No row uses 0, which MaxLengthOf returns for an unknown field.
  unsigned char max_length;
};

// clang-format off
const CatalogueRow kRows[kFieldCount] = {
    {"Nazwa towaru", "Nazwa towaru", 1, 0, 120},  // 0
    {"Nazwa skr. towaru", "Nazwa skrócona towaru", 2, 0, 120},  // 1
    {"Kod kreskowy", "2000000000008", 3, 0, 50},  // 2
    {"Nazwa skrócona towaru dod.", "Nazwa skrócona towaru dodatkowego", 36, 0, 120},  // 3
    {"Kod kreskowy towaru dod.", "2000000000009", 37, 0, 50},  // 4
    {"Cena detaliczna", "99,99", 4, 1, 10},  // 5
    {"Cena hurtowa", "99,99", 5, 1, 10},  // 6
    {"Cena nocna", "99,99", 6, 1, 10},  // 7
    {"Cena dodatkowa", "99,99", 7, 1, 10},  // 8
    {"Cena zakupu", "99,99", 8, 1, 10},  // 9
    {"Cena jednostkowa detaliczna", "99,99", 17, 1, 10},  // 10
    {"Cena jednostkowa hurtowa", "99,99", 33, 1, 10},  // 11
    {"Cena jednostkowa nocna", "99,99", 34, 1, 10},  // 12
    {"Cena jednostkowa dod", "99,99", 46, 1, 10},  // 13
    {"Cena detaliczna netto", "99,99", 38, 1, 10},  // 14
    {"Cena hurtowa netto", "99,99", 39, 1, 10},  // 15
    {"Cena nocna netto", "99,99", 40, 1, 10},  // 16
    {"Cena dodatkowa netto", "99,99", 41, 1, 10},  // 17
    {"Cena jednostkowa detaliczna netto", "99,99", 42, 1, 10},  // 18
    {"Cena jednostkowa hurtowa netto", "99,99", 43, 1, 10},  // 19
    {"Cena jednostkowa nocna netto", "99,99", 44, 1, 10},  // 20
    {"Cena jednostkowa dodatkowa netto", "99,99", 45, 1, 10},  // 21
    {"Cena towaru w euro", "99,99", 25, 1, 10},  // 22
    {"Kurs euro", "4,00", 26, 1, 10},  // 23
    {"Opis 1", "Opis pierwszy", 9, 0, 60},  // 24
    {"Opis 2", "Opis drugi", 10, 0, 60},  // 25
    {"Opis 3", "Opis trzeci", 22, 0, 60},  // 26
    {"Opis 4", "Opis czwarty", 23, 0, 60},  // 27
    {"Cecha 1", "Cecha pierwsza", 27, 0, 50},  // 28
    {"Cecha 2", "Cecha druga", 28, 0, 50},  // 29
    {"Nazwa skrócona dostawcy", "Nazwa skrócona dostawcy", 11, 0, 120},  // 30
    {"Kod dostawcy", "Kod dostawcy", 12, 0, 50},  // 31
    {"Nazwa skrócona producenta", "Nazwa skrócona producenta", 18, 0, 120},  // 32
    {"Kod producenta", "Kod producenta", 19, 0, 50},  // 33
    {"Data bieżąca", "01.01.2000", 13, 2, 10},  // 34
    {"Czas bieżący", "12:00", 35, 0, 10},  // 35
    {"Data dokumentu", "01.01.2000", 14, 2, 10},  // 36
    {"Termin ważności", "01.01.2000", 29, 2, 10},  // 37
    {"Termin ważności", "01.01.2000", 15, 2, 10},  // 38
    {"Numer dokumentu", "123456789", 30, 0, 50},  // 39
    {"Dotyczy dokumentu", "123456789", 31, 0, 50},  // 40
    {"Ilość towaru", "8,88", 32, 1, 10},  // 41
    {"Jednostka miary", "kg", 16, 0, 10},  // 42
    {"PKWiU", "11.11.11-11.11", 20, 0, 50},  // 43
    {"Index", "001", 21, 0, 50},  // 44
    {"Notatki", "Notatki", 24, 0, 255},  // 45
    {"Należność w cenie detalicznej", "99,99", 47, 1, 10},  // 46
    {"Należność w cenie hurtowej", "99,99", 48, 1, 10},  // 47
    {"Należność w cenie nocnej", "99,99", 49, 1, 10},  // 48
    {"Należność w cenie dodadkowej", "99,99", 50, 1, 10},  // 49
    {"Należność w cenie zakupu", "99,99", 51, 1, 10},  // 50
    {"Należność w cenie detalicznej netto", "99,99", 52, 1, 10},  // 51
    {"Należność w cenie hurtowej netto", "99,99", 53, 1, 10},  // 52
    {"Należność w cenie nocnej netto", "99,99", 54, 1, 10},  // 53
    {"Należność w cenie dodatkowej netto", "99,99", 55, 1, 10},  // 54
    {"Należność w cenie zakupu netto", "99,99", 56, 1, 10},  // 55
    {"Nazwa asortymentu", "Nazwa asortymentu", 57, 0, 120},  // 56
    {"Nazwa kategorii", "Nazwa kategorii", 58, 0, 120},  // 57
    {"Nazwa producenta", "Nazwa producenta", 59, 0, 120},  // 58
    {"Nowość", "Nowość", 60, 0, 120},  // 59
    {"Id partii", "Id partii", 61, 0, 50},  // 60
    {"Numer partii", "2000000000010", 62, 0, 50},  // 61
    {"Numer dostawy", "Numer dostawy", 63, 0, 50},  // 62
    {"Data dostawy", "01.01.2000", 64, 2, 10},  // 63
    {"Data ważności", "01.01.2000", 65, 2, 10},  // 64
    {"Cena zakupu z partii", "99,99", 66, 1, 10},  // 65
    {"Stawka z partii", "Stawka z partii", 67, 0, 10},  // 66
    {"Ilość dostarczona partii", "Ilość dostarczona partii", 68, 0, 50},  // 67
    {"Ilość pozostała partii", "Ilość pozostała partii", 69, 0, 50},  // 68
    {"Opis1 partii", "Opis1 partii", 70, 0, 120},  // 69
    {"Opis2 partii", "Opis2 partii", 71, 0, 120},  // 70
    {"Opis3 partii", "Opis3 partii", 72, 0, 120},  // 71
    {"Opis4 partii", "Opis4 partii", 73, 0, 120},  // 72
    {"Data kursu euro", "01.01.2000", 74, 2, 10},  // 73
    {"Nazwa waluty", "Nazwa waluty", 75, 0, 50},  // 74
    {"Kod waluty", "Kod waluty", 76, 0, 50},  // 75
    {"Kurs waluty", "99,99", 77, 1, 10},  // 76
    {"Data kursu", "01.01.2000", 78, 2, 10},  // 77
    {"Cena detaliczna w walucie netto", "99,99", 79, 1, 10},  // 78
    {"Cena hurtowa w walucie netto", "99,99", 80, 1, 10},  // 79
    {"Cena nocna w walucie netto", "99,99", 81, 1, 10},  // 80
    {"Cena dodatkowa w walucie netto", "99,99", 82, 1, 10},  // 81
    {"Cena zakupu w walucie netto", "99,99", 83, 1, 10},  // 82
    {"Cena detaliczna w walucie brutto", "99,99", 84, 1, 10},  // 83
    {"Cena hurtowa w walucie brutto", "99,99", 85, 1, 10},  // 84
    {"Cena nocna w walucie brutto", "99,99", 86, 1, 10},  // 85
    {"Cena dodatkowa w walucie brutto", "99,99", 87, 1, 10},  // 86
    {"Cena zakupu w walucie brutto", "99,99", 88, 1, 10},  // 87
    {"Przeznaczenie UE", "Przeznaczenie UE", 89, 0, 60},  // 88
    {"Przeznaczenie poza UE", "Przeznaczenie poza UE", 90, 0, 60},  // 89
    {"Znacznik akcyzowy", "Znacznik akcyzowy", 91, 0, 60},  // 90
    {"Kod CN 1", "Kod CN 1", 92, 0, 60},  // 91
    {"Kod CN 2", "Kod CN 2", 93, 0, 60},  // 92
    {"Kod CN 3", "Kod CN 3", 94, 0, 60},  // 93
    {"Grupa akcyzowa 1", "Grupa akcyzowa 1", 95, 0, 60},  // 94
    {"Grupa akcyzowa 2", "Grupa akcyzowa 2", 96, 0, 60},  // 95
    {"Grupa akcyzowa 3", "Grupa akcyzowa 3", 97, 0, 60},  // 96
    {"Zawartość alkoholu 1", "Zawartość alkoholu 1", 98, 0, 60},  // 97
    {"Zawartość alkoholu 2", "Zawartość alkoholu 2", 99, 0, 60},  // 98
    {"Zawartość alkoholu 3", "Zawartość alkoholu 3", 100, 0, 60},  // 99
    {"Stopień plato 1", "Stopień plato 1", 101, 0, 60},  // 100
    {"Stopień plato 2", "Stopień plato 2", 102, 0, 60},  // 101
    {"Stopień plato 3", "Stopień plato 3", 103, 0, 60},  // 102
    {"Wartość opałowa 1", "Wartość opałowa 1", 104, 0, 60},  // 103
    {"Wartość opałowa 2", "Wartość opałowa 2", 105, 0, 60},  // 104
    {"Wartość opałowa 3", "Wartość opałowa 3", 106, 0, 60},  // 105
    {"Cena max 1", "99,99", 107, 1, 10},  // 106
    {"Cena max 2", "99,99", 108, 1, 10},  // 107
    {"Cena max 3", "99,99", 109, 1, 10},  // 108
    {"Ile akcyz JM 1", "Ile akcyz JM 1", 110, 0, 60},  // 109
    {"Ile akcyz JM 2", "Ile akcyz JM 2", 111, 0, 60},  // 110
    {"Ile akcyz JM 3", "Ile akcyz JM 3", 112, 0, 60},  // 111
    {"Jednostka akcyzy 1", "Jednostka akcyzy 1", 113, 0, 60},  // 112
    {"Jednostka akcyzy 2", "Jednostka akcyzy 1", 114, 0, 60},  // 113
    {"Jednostka akcyzy 3", "Jednostka akcyzy 1", 115, 0, 60},  // 114
    {"Nazwa promocji sprzedaży", "Nazwa promocji sprzedaży", 116, 0, 60},  // 115
    {"Promocja sprzedaży od", "Promocja sprzedaży od", 117, 0, 60},  // 116
    {"Promocja sprzedaży do", "Promocja sprzedaży do", 118, 0, 60},  // 117
    {"Nazwa promocji zakupu", "Nazwa promocji zakupu", 119, 0, 60},  // 118
    {"Promocja zakupu od", "Promocja zakupu od", 120, 0, 60},  // 119
    {"Promocja zakupu do", "Promocja zakupu do", 121, 0, 60},  // 120
    {"Przed promocją detaliczna netto", "99,99", 122, 1, 10},  // 121
    {"Przed promocją hurtowa netto", "99,99", 123, 1, 10},  // 122
    {"Przed promocją nocna netto", "99,99", 124, 1, 10},  // 123
    {"Przed promocją dodatkowa netto", "99,99", 125, 1, 10},  // 124
    {"Przed promocją zakupu netto", "99,99", 126, 1, 10},  // 125
    {"Przed promocją detaliczna brutto", "99,99", 127, 1, 10},  // 126
    {"Przed promocją hurtowa brutto", "99,99", 128, 1, 10},  // 127
    {"Przed promocją nocna brutto", "99,99", 129, 1, 10},  // 128
    {"Przed promocją dodatkowa brutto", "99,99", 130, 1, 10},  // 129
    {"Przed promocją zakupu brutto", "99,99", 131, 1, 10},  // 130
    {"Przed promocją w walucie det. netto", "99,99", 132, 1, 10},  // 131
    {"Przed promocją w walucie hurt. netto", "99,99", 133, 1, 10},  // 132
    {"Przed promocją w walucie noc. netto", "99,99", 134, 1, 10},  // 133
    {"Przed promocją w walucie dod. netto", "99,99", 135, 1, 10},  // 134
    {"Przed promocją w walucie zak. netto", "99,99", 136, 1, 10},  // 135
    {"Przed promocją w walucie det. brutto", "99,99", 137, 1, 10},  // 136
    {"Przed promocją w walucie hurt. brutto", "99,99", 138, 1, 10},  // 137
    {"Przed promocją w walucie noc. brutto", "99,99", 139, 1, 10},  // 138
    {"Przed promocją w walucie dod. brutto", "99,99", 140, 1, 10},  // 139
    {"Przed promocją w walucie zak. brutto", "99,99", 141, 1, 10},  // 140
    {"Cena jednostkowa w walucie cena det.", "99,99", 142, 1, 10},  // 141
    {"Cena jednostkowa w walucie cena hurt.", "99,99", 143, 1, 10},  // 142
    {"Cena jednostkowa w walucie cena noc.", "99,99", 144, 1, 10},  // 143
    {"Cena jednostkowa w walucie cena dod.", "99,99", 145, 1, 10},  // 144
    {"Promocja sprz. od - czas prom.", "12:00", 146, 0, 10},  // 145
    {"Promocja sprz. do - czas prom.", "12:00", 147, 0, 10},  // 146
    {"Promocja zak. od - czas prom.", "12:00", 148, 0, 10},  // 147
    {"Promocja zak. do - czas prom.", "12:00", 149, 0, 10},  // 148
    {"Stawka VAT", "23%", 150, 0, 10},  // 149
    {"Ilość prasy", "1", 151, 0, 10},  // 150
    {"Nazwa kraju pochodzenia", "Polska", 152, 0, 60},  // 151
    {"Kod kraju pochodzenia", "PL", 153, 0, 10},  // 152
    {"Produkt polski", "1", 154, 0, 180},  // 153
    {"Flaga pochodzenia", "", 155, 0, 180},  // 154
    {"Zdjęcie towaru", "", 156, 0, 180},  // 155
    {"PLU kodu głównego", "0", 157, 0, 10},  // 156
    {"PLU kodu dodatkowego", "0", 158, 0, 10},  // 157
    {"Nazwa botaniczna", "Nazwa botaniczna", 159, 0, 180},  // 158
    {"Flaga UE", "", 160, 0, 180},  // 159
    {"Ilość w opakowaniu zbiorczym", "Ilość w opakowaniu zbiorczym", 161, 0, 180},  // 160
    {"Nazwa skr. odbiorcy", "Nazwa skr. odborcy", 162, 0, 180},  // 161
    {"Kod odbiorcy", "Kod odbiorcy", 163, 0, 180},  // 162
    {"Grupa GTU", "Grupa GTU", 164, 0, 180},  // 163
    {"Podlega MPP", "Podlega MPP", 165, 0, 180},  // 164
    {"Status do zamówienia", "Status do zamówienia", 166, 0, 180},  // 165
    {"Żywność", "Żywność", 167, 0, 180},  // 166
    {"JM dla ceny jednostkowej", "JM dla ceny jednostkowej", 168, 0, 180},  // 167
    {"Ile kilogramów / litrów", "Ile kilogramów / litrów", 169, 0, 180},  // 168
    {"Cena brutto (Tillvo)", "99,99", 170, 1, 10},  // 169
    {"Cena netto  (Tillvo)", "99,99", 171, 1, 10},  // 170
    {"Cena brutto w walucie", "99,99", 172, 1, 10},  // 171
    {"Cena netto w walucie", "99,99", 173, 1, 10},  // 172
    {"Rabat % cena detaliczna", "99,99", 174, 1, 10},  // 173
    {"Rabat % cena hurtowa", "99,99", 175, 1, 10},  // 174
    {"Rabat % cena dodatkowa", "99,99", 176, 1, 10},  // 175
    {"Rabat % cena nocna", "99,99", 177, 1, 10},  // 176
    {"Rabat % cena zakupu", "99,99", 178, 1, 10},  // 177
    {"Cena sprzedaży w partii", "99,99", 179, 1, 10},  // 178
    {"Cena sprzedaży w partii netto", "99,99", 180, 1, 10},  // 179
    {"Waga", "Waga", 181, 0, 180},  // 180
    {"Szerokość", "Szerokość", 182, 0, 180},  // 181
    {"Wysokość", "Wysokość", 183, 0, 180},  // 182
    {"Głębokość", "Głębokość", 184, 0, 180},  // 183
    {"Składowanie", "Składowanie", 185, 0, 180},  // 184
    {"Ile na palecie/warstwie", "Ile na palecie/warstwie", 186, 0, 180},  // 185
    {"Kod sklepu", "Kod sklepu", 187, 0, 180},  // 186
    {"Najniższa cena det.", "99,99", 188, 1, 10},  // 187
    {"Najniższa cena det. netto", "99,99", 189, 1, 10},  // 188
    {"Najniższa cena noc.", "99,99", 190, 1, 10},  // 189
    {"Najniższa cena noc. netto", "99,99", 191, 1, 10},  // 190
    {"Najniższa cena hur.", "99,99", 192, 1, 10},  // 191
    {"Najniższa cena hur. netto", "99,99", 193, 1, 10},  // 192
    {"Najniższa cena dod.", "99,99", 194, 1, 10},  // 193
    {"Najniższa cena dod. netto", "99,99", 195, 1, 10},  // 194
    {"Najniższa cena det. w walucie", "99,99", 196, 1, 10},  // 195
    {"Najniższa cena det. w walucie netto", "99,99", 197, 1, 10},  // 196
    {"Najniższa cena noc. w walucie", "99,99", 198, 1, 10},  // 197
    {"Najniższa cena noc. w walucie netto", "99,99", 199, 1, 10},  // 198
    {"Najniższa cena hur. w walucie", "99,99", 200, 1, 10},  // 199
    {"Najniższa cena hur. w walucie netto", "99,99", 201, 1, 10},  // 200
    {"Najniższa cena dod. w walucie", "99,99", 202, 1, 10},  // 201
    {"Najniższa cena dod. w walucie netto", "99,99", 203, 1, 10},  // 202
    {"Nazwa opakowania", "Nazwa opakowania", 204, 0, 180},  // 203
    {"Nazwa skr. opakowania", "Nazwa skr. opakowania", 205, 0, 180},  // 204
    {"Kod kreskowy opakowania", "2000000000011", 206, 0, 180},  // 205
    {"Sprzedaż w tandemie", "Sprzedaż w tandemie", 207, 0, 180},  // 206
    {"Ile w opakowaniu", "Ile w opakowaniu", 208, 0, 180},  // 207
    {"Cena detaliczna opakowania", "99,99", 209, 1, 10},  // 208
    {"Cena detaliczna opakowania netto", "99,99", 210, 1, 10},  // 209
    {"Cena detaliczna tandemu", "99,99", 211, 1, 10},  // 210
    {"Cena detaliczna netto tandemu", "99,99", 212, 1, 10},  // 211
    {"Cena jednostkowa det. tandemu", "99,99", 213, 1, 10},  // 212
    {"Cena jednostkowa det. netto tandemu", "99,99", 214, 1, 10},  // 213
    {"Należność w cenie det. tandemu", "99,99", 215, 1, 10},  // 214
    {"Należność w cenie det. netto tandemu", "99,99", 216, 1, 10},  // 215
    {"Typ reguły nazwa", "Typ reguły nazwa", 217, 0, 255},  // 216
    {"Nazwa reguły", "Nazwa reguły", 218, 0, 255},  // 217
    {"Typ karty", "Typ karty", 219, 0, 255},  // 218
    {"Data od", "01.01.2000", 220, 0, 255},  // 219
    {"Data do", "01.01.2000", 221, 0, 255},  // 220
    {"Priorytet", "Priorytet", 222, 0, 255},  // 221
    {"Cykl od", "01.01.2000", 223, 0, 255},  // 222
    {"Cykl do", "01.01.2000", 224, 0, 255},  // 223
    {"Cykl dni", "Cykl dni", 225, 0, 255},  // 224
    {"Ravel Mobile Promowanie", "Ravel Mobile Promowanie", 226, 0, 255},  // 225
    {"Wybrane dod. parametry reguły", "Wybrane dod. parametry reguły", 227, 0, 255},  // 226
    {"Parametry towaru", "Parametry towaru", 228, 0, 255},  // 227
    {"Towary 1", "Towary 1", 229, 0, 255},  // 228
    {"Towary 1 opis", "Towary 1 opis", 230, 0, 255},  // 229
    {"Asortymenty 1", "Asortymenty 1", 231, 0, 255},  // 230
    {"Asortymenty 1 opis", "Asortymenty 1 opis", 232, 0, 255},  // 231
    {"Towary 2", "Towary 2", 233, 0, 255},  // 232
    {"Towary 2 opis", "Towary 2 opis", 234, 0, 255},  // 233
    {"Asortymenty 2", "Asortymenty 2", 235, 0, 255},  // 234
    {"Asortymenty 2 opis", "Asortymenty 2 opis", 236, 0, 255},  // 235
    {"Towary wg list i asort 1", "Towary wg list i asort 1", 237, 0, 255},  // 236
    {"Towary wg list i asort 1 opis", "Towary wg list i asort 1 opis", 238, 0, 255},  // 237
    {"Towary wg list i asort 2", "Towary wg list i asort 2", 239, 0, 255},  // 238
    {"Towary wg list i asort 2 opis", "Towary wg list i asort 2 opis", 240, 0, 255},  // 239
    {"Towar cena końcowa", "99,99", 241, 1, 255},  // 240
    {"Promocja sp szczegóły promocji", "Promocja sp szczegóły promocji", 242, 0, 180},  // 241
    {"Promocja zak szczegóły promocji", "Promocja zak szczegóły promocji", 243, 0, 180},  // 242
    {"Opakowanie jednorazowe 1", "Opakowanie jedn. 1", 244, 0, 255},  // 243
    {"Opakowanie jednorazowe 2", "Opakowanie jedn. 2", 245, 0, 255},  // 244
    {"Opakowanie jednorazowe 3", "Opakowanie jedn. 3", 246, 0, 255},  // 245
    {"Opakowanie jednorazowe 4", "Opakowanie jedn. 4", 247, 0, 255},  // 246
    {"Opakowanie jednorazowe 5", "Opakowanie jedn. 5", 248, 0, 255},  // 247
    {"Pole Ravel Nazwa 1", "Pole Ravel Nazwa 1", 249, 0, 255},  // 248
    {"Pole Ravel Wartość 1", "Pole Ravel Wartość 1", 250, 0, 255},  // 249
    {"Pole Ravel Nazwa 2", "Pole Ravel Nazwa 2", 251, 0, 255},  // 250
    {"Pole Ravel Wartość 2", "Pole Ravel Wartość 2", 252, 0, 255},  // 251
    {"Pole Ravel Nazwa 3", "Pole Ravel Nazwa 3", 253, 0, 255},  // 252
    {"Pole Ravel Wartość 3", "Pole Ravel Wartość 3", 254, 0, 255},  // 253
    {"Pole Ravel Nazwa 4", "Pole Ravel Nazwa 4", 255, 0, 255},  // 254
    {"Pole Ravel Wartość 4", "Pole Ravel Wartość 4", 256, 0, 255},  // 255
    {"Pole Ravel Nazwa 5", "Pole Ravel Nazwa 5", 257, 0, 255},  // 256
    {"Pole Ravel Wartość 5", "Pole Ravel Wartość 5", 258, 0, 255},  // 257
    {"Pole Ravel Nazwa 6", "Pole Ravel Nazwa 6", 259, 0, 255},  // 258
    {"Pole Ravel Wartość 6", "Pole Ravel Wartość 6", 260, 0, 255},  // 259
    {"Pole Ravel Nazwa 7", "Pole Ravel Nazwa 7", 261, 0, 255},  // 260
    {"Pole Ravel Wartość 7", "Pole Ravel Wartość 7", 262, 0, 255},  // 261
    {"Pole Ravel Nazwa 8", "Pole Ravel Nazwa 8", 263, 0, 255},  // 262
    {"Pole Ravel Wartość 8", "Pole Ravel Wartość 8", 264, 0, 255},  // 263
    {"Pole Ravel Nazwa 9", "Pole Ravel Nazwa 9", 265, 0, 255},  // 264
    {"Pole Ravel Wartość 9", "Pole Ravel Wartość 9", 266, 0, 255},  // 265
    {"Pole Ravel Nazwa 10", "Pole Ravel Nazwa 10", 267, 0, 255},  // 266
    {"Pole Ravel Wartość 10", "Pole Ravel Wartość 10", 268, 0, 255},  // 267
    {"Pole Ravel Nazwa 11", "Pole Ravel Nazwa 11", 269, 0, 255},  // 268
    {"Pole Ravel Wartość 11", "Pole Ravel Wartość 11", 270, 0, 255},  // 269
    {"Pole Ravel Nazwa 12", "Pole Ravel Nazwa 12", 271, 0, 255},  // 270
    {"Pole Ravel Wartość 12", "Pole Ravel Wartość 12", 272, 0, 255},  // 271
    {"Pole Ravel Nazwa 13", "Pole Ravel Nazwa 13", 273, 0, 255},  // 272
    {"Pole Ravel Wartość 13", "Pole Ravel Wartość 13", 274, 0, 255},  // 273
    {"Pole Ravel Nazwa 14", "Pole Ravel Nazwa 14", 275, 0, 255},  // 274
    {"Pole Ravel Wartość 14", "Pole Ravel Wartość 14", 276, 0, 255},  // 275
    {"Pole Ravel Nazwa 15", "Pole Ravel Nazwa 15", 277, 0, 255},  // 276
    {"Pole Ravel Wartość 15", "Pole Ravel Wartość 15", 278, 0, 255},  // 277
    {"Pole Ravel Nazwa 16", "Pole Ravel Nazwa 16", 279, 0, 255},  // 278
    {"Pole Ravel Wartość 16", "Pole Ravel Wartość 16", 280, 0, 255},  // 279
    {"Pole Ravel Nazwa 17", "Pole Ravel Nazwa 17", 281, 0, 255},  // 280
    {"Pole Ravel Wartość 17", "Pole Ravel Wartość 17", 282, 0, 255},  // 281
    {"Pole Ravel Nazwa 18", "Pole Ravel Nazwa 18", 283, 0, 255},  // 282
    {"Pole Ravel Wartość 18", "Pole Ravel Wartość 18", 284, 0, 255},  // 283
    {"Pole Ravel Nazwa 19", "Pole Ravel Nazwa 19", 285, 0, 255},  // 284
    {"Pole Ravel Wartość 19", "Pole Ravel Wartość 19", 286, 0, 255},  // 285
    {"Pole Ravel Nazwa 20", "Pole Ravel Nazwa 20", 287, 0, 255},  // 286
    {"Pole Ravel Wartość 20", "Pole Ravel Wartość 20", 288, 0, 255},  // 287
    {"Towary 1 kategorie", "Towary 1 kategorie", 289, 0, 255},  // 288
    {"Towary 1 kody", "Towary 1 kody", 290, 0, 255},  // 289
    {"Towary 1 param. kategorii", "Towary 1 param. kategorii", 291, 0, 255},  // 290
    {"Towary 2 kategorie", "Towary 2 kategorie", 292, 0, 255},  // 291
    {"Towary 2 kody", "Towary 2 kody", 293, 0, 255},  // 292
    {"Towary 2 param. kategorii", "Towary 2 param. kategorii", 294, 0, 255},  // 293
    {"Towary wg list i asort 1 kateg.", "Towary wg list i asort 1 kateg.", 295, 0, 255},  // 294
    {"Towary wg list i asort 1 kody", "Towary wg list i asort 1 kody", 296, 0, 255},  // 295
    {"Towary wg list i asort 1 par. kateg.", "Towary wg list i asort 1 par. kateg.", 297, 0, 255},  // 296
    {"Towary wg list i asort 2 kategorie", "Towary wg list i asort 2 kategorie", 298, 0, 255},  // 297
    {"Towary wg list i asort 2 kody", "Towary wg list i asort 2 kody", 299, 0, 255},  // 298
    {"Towary wg list i asort 2 par. kateg.", "Towary wg list i asort 2 par. kateg.", 300, 0, 255},  // 299
    {"Towar cena końcowa jednostkowa", "99,99", 301, 0, 255},  // 300
    {"Cena jednostkowa najniższa det.", "99,99", 302, 1, 255},  // 301
    {"Cena jednostkowa najniższa det. netto", "99,99", 303, 1, 255},  // 302
    {"Cena jednostkowa najniższa hur.", "99,99", 304, 1, 255},  // 303
    {"Cena jednostkowa najniższa hur. netto", "99,99", 305, 1, 255},  // 304
    {"Cena jednostkowa najniższa dod.", "99,99", 306, 1, 255},  // 305
    {"Cena jednostkowa najniższa dod. netto", "99,99", 307, 1, 255},  // 306
    {"Cena jednostkowa najniższa noc.", "99,99", 308, 1, 255},  // 307
    {"Cena jednostkowa najniższa noc. netto", "99,99", 309, 1, 255},  // 308
    {"Przed promocją cena jedn. det.", "99,99", 310, 1, 255},  // 309
    {"Przed promocją cena jedn. hur.", "99,99", 311, 1, 255},  // 310
    {"Przed promocją cena jedn. noc.", "99,99", 312, 1, 255},  // 311
    {"Przed promocją cena jedn. dod.", "99,99", 313, 1, 255},  // 312
    {"Przed promocją cena jedn. det. netto", "99,99", 314, 1, 255},  // 313
    {"Przed promocją cena jedn. hur. netto", "99,99", 315, 1, 255},  // 314
    {"Przed promocją cena jedn. noc. netto", "99,99", 316, 1, 255},  // 315
    {"Przed promocją cena jedn. dod. netto", "99,99", 317, 1, 255},  // 316
    {"Przed promocją cena jedn. w wal. det.", "99,99", 318, 1, 255},  // 317
    {"Przed promocją cena jedn. w wal. hur.", "99,99", 319, 1, 255},  // 318
    {"Przed promocją cena jedn. w wal. noc.", "99,99", 320, 1, 255},  // 319
    {"Przed promocją cena jedn. w wal. dod.", "99,99", 321, 1, 255},  // 320
    {"Przed promocją cena jedn. w wal. det. net.", "99,99", 322, 1, 255},  // 321
    {"Przed promocją cena jedn. w wal. hur. net.", "99,99", 323, 1, 255},  // 322
    {"Przed promocją cena jedn. w wal. noc. net.", "99,99", 324, 1, 255},  // 323
    {"Przed promocją cena jedn. w wal. dod. net.", "99,99", 325, 1, 255},  // 324
    {"Najniższa cena jedn. w walucie det.", "99,99", 326, 1, 255},  // 325
    {"Najniższa cena jedn. w walucie hur.", "99,99", 327, 1, 255},  // 326
    {"Najniższa cena jedn. w walucie dod.", "99,99", 328, 1, 255},  // 327
    {"Najniższa cena jedn. w walucie noc.", "99,99", 329, 1, 255},  // 328
    {"Najniższa cena jedn. w walucie det. net.", "99,99", 330, 1, 255},  // 329
    {"Najniższa cena jedn. w walucie hur. net.", "99,99", 331, 1, 255},  // 330
    {"Najniższa cena jedn. w walucie dod. net.", "99,99", 332, 1, 255},  // 331
    {"Najniższa cena jedn. w walucie noc. net.", "99,99", 333, 1, 255},  // 332
    {"Ilość towaru w partii", "1", 334, 1, 255},  // 333
    {"Lokalizacja", "Lokalizacja", 335, 1, 255},  // 334
    {"Ilość rezerwacji w partii", "1", 336, 0, 255},  // 335
    {"Ravel Mobile Parametry", "Ravel Mobile Parametry", 337, 0, 255},  // 336
    {"Ravel Mobile Towary", "Ravel Mobile Towary", 338, 0, 255},  // 337
    {"Opakowanie DRS", "1", 339, 0, 180},  // 338
};
// clang-format on

// Entries whose caption or example the language database may replace.
bool LocalisedCaption(int i) {
  // True for 34 rows: 0 to 2, 5 to 12, 22 to 34 and 36 to 45. The gaps matter as much as the
  // ranges, because a row left out takes no number: row 12 gets caption number 10 and row 22 the
  // next one, 11. Changing a range therefore renumbers the captions after it, and they would be
  // looked up under ids that belong to other fields.
  return i <= 2 || (i >= 5 && i <= 12) || (i >= 22 && i <= 34) || (i >= 36 && i <= 45);
}
// True for 14 rows, each of which has a localised caption too. The examples are counted apart from
// the captions: row 24 is example number 2 but caption number 13, and row 45 is example 13 but
// caption 33. Row 5 has a localised caption while its example, 99,99, comes straight from the
// table.
bool LocalisedExample(int i) { return i <= 1 || (i >= 24 && i <= 33) || i == 42 || i == 45; }

// Text ids are numbered in catalogue order: the first has no suffix, the
// next ones "_00001", "_00002", ...
AnsiString NumberedId(const char* base, int n) {
  // The first text keeps the bare base name, so number 0 must not get a "_00000" suffix, or its id
  // would change.
  if (n == 0) return base;
  // Large enough for any int: the underscore, a sign, ten digits and the closing zero make 13
  // characters.
  char suffix[16];
  // Five digits is a minimum width, not a limit: 12 gives "_00012", and 100000 would give
  // "_100000" and not be cut.
  std::snprintf(suffix, sizeof suffix, "_%05d", n);
  return AnsiString(base) + suffix;
}

// Looks up one text under the numbered id and brings the answer back to the AnsiString type the
// catalogue uses. The argument n is the running number among the localised texts of one kind, not
// the row's position in the table. The built-in text goes along as the fallback, converted from
// UTF-8 to wide characters first.
AnsiString Localised(const char* text_id_base, int n, const std::string& fallback_utf8) {
  // The section name and the two id bases passed in by FillFieldCatalogue are lookup keys, so
  // their odd spelling has to stay exactly as it is; a corrected spelling would be a different
  // key.
  return WideToAnsi(TMLgTools::GetString("QXEDYTOR_edytor2", NumberedId(text_id_base, n), 0,
                                         W(fallback_utf8)));
}

// Scales the base resolution by the zoom and drops the fraction: with base 4, a zoom of 1.5 gives
// 6 and a zoom of 0.3 gives 1.2, so 1. A zoom of 0.1 gives 0.4, which would become 0 and is raised
// to 1.
unsigned char DpmOf(float mag, unsigned char base) {
  // Never 0: every frame and hit test divides by it.
  return static_cast<unsigned char>(std::max(1, static_cast<int>(mag * base)));
}

// Not owned. Null means that no view has been set, and CurrentView then turns to its built-in one.
EditorView* current_view = nullptr;

}  // namespace

// Writes every entry of the catalogue in table order, so a position found in the catalogue is also
// the position in kRows. Entries already there are overwritten, and the numbering starts afresh on
// each call, so filling a second catalogue asks for the same text ids as the first.
void FillFieldCatalogue(FieldCatalogue& catalogue) {
  // Two separate counters, because the captions and the examples have their own id series and skip
  // different rows.
  int captions = 0, examples = 0;
  for (int i = 0; i < kFieldCount; ++i) {
    const CatalogueRow& row = kRows[i];
    _mok_info& e = catalogue[static_cast<std::size_t>(i)];
    // The blank is added before the choice below, so the fallback given to the language database
    // has it just as the plain captions do. Row 13, which is not localised, is stored this way
    // directly.
    const std::string caption = std::string(" ") + row.caption;
    // The conditional evaluates only the branch it takes, so the counter moves on for localised
    // rows alone. Raising it for every row would ask for the wrong id from row 5 on, the first one
    // after a gap: its number is 3, not 5.
    e.caption = LocalisedCaption(i) ? Localised("FormCreamok_nameAnsiStri", captions++, caption)
                                    : A(caption);
    // The same pattern with the other counter: rows 0 and 1 take the numbers 0 and 1, rows 24 to
    // 33 take 2 to 11, row 42 takes 12 and row 45 takes 13.
    e.example = LocalisedExample(i) ? Localised("oFormCreaexampleAnsiStri", examples++, row.example)
                                    : A(row.example);
    e.field_id = row.field_id;
    e.value_kind = row.value_kind;
    e.max_length = row.max_length;
  }
}

// Leaves the view ready to use at zoom 1, with its catalogue filled and a sample for every field.
// The order of the steps counts: SetMag reads base_dpm, and the sample loop reads the catalogue.
EditorView::EditorView(int screen_ppi) : ppi(screen_ppi) {
  // Turns pixels per inch into whole dots per millimetre, rounded up; 0.03937 is about 1 / 25.4.
  // At 96 ppi this is 3.78, so 4, and at 300 ppi 11.81, so 12. The factor is a hair below the
  // exact one, so 254 ppi gives 9.99998 and rounds up to 10, not 11. The clamp keeps the result in
  // one byte and above 0, even for a resolution of 0.
  base_dpm = static_cast<unsigned char>(std::clamp(static_cast<int>(std::ceil(ppi * 0.03937)), 1, 255));
  // Must follow the line above, as dpm is worked out from base_dpm.
  SetMag(1);
  FillFieldCatalogue(mok_info);
  // The samples start out as the catalogue's examples, localised where a text was replaced, so
  // this has to come after the catalogue is filled. Position i means the same field in both
  // arrays, which SampleOf relies on.
  for (int i = 0; i < kFieldCount; ++i) moks[static_cast<std::size_t>(i)] = mok_info[static_cast<std::size_t>(i)].example;
}

// Takes the resolution from the screen. Code that needs the same scale on every machine passes a
// fixed value to the other constructor, as the drawing benchmark does with 96.
EditorView::EditorView() : EditorView(ScreenPixelsPerInch()) {}

// Changes the zoom and the scale together, since a new mag without a new dpm would leave the two
// out of step.
void EditorView::SetMag(float m) {
  mag = m;
  // Always starts from base_dpm and not from the last dpm, so rounding does not build up: with
  // base 4, going to zoom 0.1 gives 1, and going back to zoom 1 gives 4 again.
  dpm = DpmOf(mag, base_dpm);
}

// Searches from the start, because ids do not follow the table order: id 4 is found at position 5
// and id 36 at position 3. The result is an index into both mok_info and moks.
int EditorView::FindField(std::int32_t field_id) const {
  for (int i = 0; i < kFieldCount; ++i)
    if (mok_info[static_cast<std::size_t>(i)].field_id == field_id) return i;
  // No position is negative, so callers must test for this value before they use the result as an
  // index.
  return -1;
}

// Gives the view's current sample for a field. It returns a reference, not a copy, so the result
// is usable only as long as the view exists and shows later changes to that sample.
const AnsiString& EditorView::SampleOf(std::int32_t field_id) const {
  // Static, so that the reference returned for an unknown field stays valid after the call; a
  // local string would be gone by then.
  static const AnsiString kNone;
  const int i = FindField(field_id);
  // An unknown id gives an empty text, the same as a field whose sample is empty. A caller that
  // must tell the two apart has to ask FindField.
  return i < 0 ? kNone : moks[static_cast<std::size_t>(i)];
}

// Reads the limit from this view's catalogue: 120 for field 1 and 10 for field 4.
unsigned char EditorView::MaxLengthOf(std::int32_t field_id) const {
  const int i = FindField(field_id);
  // Here 0 stands for an unknown field, not for a field without a limit.
  return i < 0 ? 0 : mok_info[static_cast<std::size_t>(i)].max_length;
}

// Never fails for want of a view: if none is set, it falls back to one of its own. The reference
// to a view that was set is good only while that view lives, and a later SetCurrentView does not
// redirect it, so it is better to ask again than to keep it.
EditorView& CurrentView() {
  if (current_view) return *current_view;
  // Built on the first call that finds no view set, and then kept until the program ends. A
  // program that sets its own view beforehand thus avoids the screen query and the filling of a
  // second catalogue. Since it is one object, changes made to it, such as a zoom, are still there
  // when it is used again after another view was set and cleared.
  static std::unique_ptr<EditorView> built_in = std::make_unique<EditorView>();
  return *built_in;
}

// Takes no ownership and does not touch the view that was set before. The caller keeps the view
// alive while it is set and passes null before destroying it; after that CurrentView uses the
// built-in view again.
void SetCurrentView(EditorView* view) { current_view = view; }
