// The in-memory data set against a std::vector of the same records:
// appending 100,000 records of 10 fields (texts, integers, floats, dates,
// some nulls), locating 10,000 keys (QuickFind on the sorted set against
// std::lower_bound) and a full scan reading every field. Then QuickSort of
// 100,000 records (or the count given as the first argument) in random,
// sorted, reversed, organ-pipe and all-equal order, each against the
// random order of the same run.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "lib/data/data_set.h"
#include "lib/data/fields.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kSearches = 10000;

struct Row {
  int Key = 0;
  std::optional<std::string> Text[3];
  std::optional<int> Number[2];
  std::optional<double> Float[2];
  std::optional<double> Date[2];
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Report(const char* what, double set, double vec) {
  std::printf("%-28s data set %9.4f s   vector %9.4f s   ratio %8.1f\n", what, set, vec, vec > 0 ? set / vec : 0.0);
}

// Sorts `n` records whose integer keys come in the given order through the
// two events; false when the result is not ascending.
bool SortOnce(const std::vector<int>& keys, double& seconds) {
  TMDataSet ds(nullptr);
  TMField* k = ds.Fields()->Add();
  k->SetName("k");
  k->SetType(mftInteger);
  TMField* t = ds.Fields()->Add();
  t->SetName("t");
  ds.Open();
  for (int key : keys) {
    ds.Append();
    k->SetAsInteger(key);
    t->SetAsString("record " + std::to_string(key));
  }
  int cached = 0;
  ds.OnCacheCurrentValue.Code = [&](TMCustomDataSet*) { cached = k->GetAsInteger(); };
  ds.OnCompareCurrentValue.Code = [&](TMCustomDataSet*, TMDSCompareResult& res) {
    const int c = k->GetAsInteger();
    res = cached > c ? mcmpCacheGreater : cached < c ? mcmpCurrentGreater : mcmpCacheEqualsCurrent;
  };
  const auto t0 = std::chrono::steady_clock::now();
  ds.QuickSort();
  seconds = Seconds(t0);
  int last = INT_MIN;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    if (k->GetAsInteger() < last || t->GetAsString() != "record " + std::to_string(k->GetAsInteger())) return false;
    last = k->GetAsInteger();
  }
  return ds.GetCount() == static_cast<int>(keys.size());
}

int SortOrders(int n) {
  std::vector<int> random(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) random[static_cast<std::size_t>(i)] = i;
  std::shuffle(random.begin(), random.end(), std::mt19937(11));
  std::vector<int> sorted(random), reversed(random), organ(static_cast<std::size_t>(n)), equal(n, 7);
  std::sort(sorted.begin(), sorted.end());
  std::sort(reversed.rbegin(), reversed.rend());
  for (int i = 0; i < n; ++i) organ[static_cast<std::size_t>(i)] = i < n / 2 ? i : n - 1 - i;
  const std::pair<const char*, const std::vector<int>*> orders[] = {
      {"random", &random}, {"sorted", &sorted}, {"reversed", &reversed}, {"organ pipe", &organ}, {"all equal", &equal}};
  double randomTime = 0;
  int failures = 0;
  std::printf("QuickSort of %d records\n", n);
  for (const auto& [name, keys] : orders) {
    double seconds = 0;
    const bool ok = SortOnce(*keys, seconds);
    if (randomTime == 0) randomTime = seconds;
    std::printf("  %-12s %8.3f s   %5.2fx random%s\n", name, seconds, seconds / randomTime, ok ? "" : "   NOT SORTED");
    if (!ok) ++failures;
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  std::mt19937 gen(7);
  std::vector<Row> source(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    Row& r = source[static_cast<std::size_t>(i)];
    r.Key = i * 2;
    for (int t = 0; t < 3; ++t)
      if (gen() % 10 != 0) r.Text[t] = "text " + std::to_string(gen() % 100000);
    for (int t = 0; t < 2; ++t) {
      if (gen() % 10 != 0) r.Number[t] = static_cast<int>(gen() % 1000000);
      if (gen() % 10 != 0) r.Float[t] = (gen() % 1000000) / 100.0;
      if (gen() % 10 != 0) r.Date[t] = 40000.0 + (gen() % 10000);
    }
  }

  TMDataSet ds(nullptr);
  const TMFieldType types[10] = {mftInteger, mftString, mftString,   mftString,   mftInteger,
                                 mftInteger, mftFloat,  mftExtended, mftDateTime, mftDateTime};
  for (int f = 0; f < 10; ++f) {
    TMField* field = ds.Fields()->Add();
    field->SetName(AnsiString("f") + std::to_string(f));
    field->SetType(types[f]);
  }
  std::vector<TMField*> fld;
  for (int f = 0; f < 10; ++f) fld.push_back(ds.Fields()->GetFields(f));
  ds.Open();

  // --- append
  auto t0 = std::chrono::steady_clock::now();
  for (const Row& r : source) {
    ds.Append();
    fld[0]->SetAsInteger(r.Key);
    for (int t = 0; t < 3; ++t)
      if (r.Text[t]) fld[static_cast<std::size_t>(1 + t)]->SetAsString(*r.Text[t]);
    for (int t = 0; t < 2; ++t)
      if (r.Number[t]) fld[static_cast<std::size_t>(4 + t)]->SetAsInteger(*r.Number[t]);
    if (r.Float[0]) fld[6]->SetAsFloat(*r.Float[0]);
    if (r.Float[1]) fld[7]->SetAsExtended(*r.Float[1]);
    for (int t = 0; t < 2; ++t)
      if (r.Date[t]) fld[static_cast<std::size_t>(8 + t)]->SetAsDateTime(*r.Date[t]);
  }
  const double appendSet = Seconds(t0);
  t0 = std::chrono::steady_clock::now();
  std::vector<Row> vec;
  for (const Row& r : source) vec.push_back(r);
  const double appendVec = Seconds(t0);

  // --- locate
  std::vector<int> keys(kSearches);
  for (int& k : keys) k = static_cast<int>(gen() % (kRecords * 2));
  int wanted = 0;
  ds.OnCompareCurrentValue.Code = [&](TMCustomDataSet*, TMDSCompareResult& res) {
    const int c = fld[0]->GetAsInteger();
    res = wanted > c ? mcmpCacheGreater : wanted < c ? mcmpCurrentGreater : mcmpCacheEqualsCurrent;
  };
  t0 = std::chrono::steady_clock::now();
  long foundSet = 0;
  for (int k : keys) {
    wanted = k;
    if (ds.QuickFind() == 0) ++foundSet;
  }
  const double findSet = Seconds(t0);
  t0 = std::chrono::steady_clock::now();
  long foundVec = 0;
  for (int k : keys) {
    auto it = std::lower_bound(vec.begin(), vec.end(), k, [](const Row& r, int key) { return r.Key < key; });
    if (it != vec.end() && it->Key == k) ++foundVec;
  }
  const double findVec = Seconds(t0);

  // --- full scan
  t0 = std::chrono::steady_clock::now();
  double sumSet = 0;
  std::size_t lenSet = 0;
  ds.First();
  while (!ds.Eof()) {
    for (int f = 0; f < 10; ++f) {
      TMField* field = fld[static_cast<std::size_t>(f)];
      if (field->GetIsNull()) continue;
      switch (types[f]) {
        case mftString: lenSet += field->GetAsString().size(); break;
        case mftInteger: sumSet += field->GetAsInteger(); break;
        case mftFloat: sumSet += field->GetAsFloat(); break;
        case mftExtended: sumSet += field->GetAsExtended(); break;
        default: sumSet += static_cast<double>(field->GetAsDateTime()); break;
      }
    }
    ds.Next();
  }
  const double scanSet = Seconds(t0);
  t0 = std::chrono::steady_clock::now();
  double sumVec = 0;
  std::size_t lenVec = 0;
  for (const Row& r : vec) {
    sumVec += r.Key;
    for (const auto& t : r.Text)
      if (t) lenVec += t->size();
    for (const auto& n : r.Number)
      if (n) sumVec += *n;
    for (const auto& f : r.Float)
      if (f) sumVec += *f;
    for (const auto& d : r.Date)
      if (d) sumVec += *d;
  }
  const double scanVec = Seconds(t0);

  std::printf("%d records of 10 fields, %d searches\n", kRecords, kSearches);
  Report("append", appendSet, appendVec);
  Report("locate (QuickFind)", findSet, findVec);
  Report("full scan", scanSet, scanVec);
  std::printf("check: found %ld / %ld, sums %.0f / %.0f, text %zu / %zu\n", foundSet, foundVec, sumSet, sumVec, lenSet,
              lenVec);
  const int sortFailures = SortOrders(argc > 1 ? std::atoi(argv[1]) : kRecords);
  return foundSet == foundVec && lenSet == lenVec && sortFailures == 0 ? 0 : 1;
}
