// The names of an automatic export's files recorded as a long event records
// them: 10,000 photos into one folder, each name claimed in the folder's
// record before its file is written and recorded as written after, the
// record shared with other program windows (read from where it was last
// read and appended to, under a lock). Beside it a new session's first
// look at such a record, which reads it whole.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>

#include <vector>

#include "app/files/filestamp.h"
#include "benchsupport.h"
#include "ui/output/exportnames.h"

namespace orv::bench {
namespace {

using mtr::ui::common::ExportNames;

// The export folder, the record folder and the photos, their owners and
// the names they are exported under.
struct NamedEvent {
  explicit NamedEvent(int photos) {
    QDir().mkpath(out());
    for (int i = 0; i < photos; ++i) {
      ExportNames::Owner owner;
      owner.key = QStringLiteral("/event/hot/p%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
      owner.layer = QUuid::createUuid();
      owner.file.device = 2049;
      owner.file.inode = 100000 + std::uint64_t(i);
      owner.file.size = 6'000'000 + i;
      owner.file.modifiedNs = 1'700'000'000'000'000'000 + std::int64_t(i) * 1'000'000'000;
      owners.push_back(owner);
      paths.push_back(out() + QStringLiteral("/Ev_p%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
    }
  }
  QString out() const { return root.filePath(QStringLiteral("out")); }
  QString records() const { return root.filePath(QStringLiteral("records")); }
  // Each photo's name claimed and recorded as written.
  void exportAll(ExportNames& names) const {
    const auto none = [](const QString&) { return false; };
    for (std::size_t i = 0; i < owners.size(); ++i) {
      const QString path = names.claim(paths[i], owners[i], none);
      names.written(path, owners[i]);
    }
  }

  QTemporaryDir root;
  std::vector<ExportNames::Owner> owners;
  std::vector<QString> paths;
};

void BM_ExportNamesClaimAndWrite(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    ExportNames::forgetWhatWasRead();
    NamedEvent event(int(state.range(0)));
    state.ResumeTiming();
    ExportNames names(event.records());
    event.exportAll(names);
  }
  ExportNames::forgetWhatWasRead();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExportNamesClaimAndWrite)->ArgName("photos")->Arg(10000)->Apply(realTime);

void BM_ExportNamesFirstLookAtARecord(benchmark::State& state) {
  NamedEvent event(int(state.range(0)));
  {
    ExportNames names(event.records());
    event.exportAll(names);
  }
  // The first photo again: its own name, nothing appended.
  for (auto _ : state) {
    ExportNames::forgetWhatWasRead();
    ExportNames names(event.records());
    benchmark::DoNotOptimize(names.claim(event.paths[0], event.owners[0], [](const QString&) { return false; }));
  }
  ExportNames::forgetWhatWasRead();
}
BENCHMARK(BM_ExportNamesFirstLookAtARecord)->ArgName("names")->Arg(10000)->Apply(realTime);

}  // namespace
}  // namespace orv::bench
