#include "ui/media/hotfolderwaits.h"

#include <QDebug>

#include <algorithm>
#include <iterator>
#include <utility>

namespace mtr::ui::common {
namespace {

// How long a writer's finishing counts for a file the folder's listing has
// not named yet: the two are told apart by milliseconds.
constexpr std::chrono::seconds kFinishedEarlyLife{5};

}  // namespace

HotFolderWaits::HotFolderWaits(const HotFolderTiming& timing, Probe& probe) : m_timing(timing), m_probe(probe) {}

void HotFolderWaits::add(const QString& path, Clock::time_point now) {
  const auto known = m_index.constFind(path);
  if (known != m_index.constEnd()) {
    nudge(*known.value(), now);
    return;
  }
  Entry entry;
  entry.path = path;
  entry.due = now;
  const auto early = m_finishedEarly.constFind(path);
  if (early != m_finishedEarly.constEnd()) {
    entry.finished = now - early.value() <= kFinishedEarlyLife;
    m_finishedEarly.erase(early);
  }
  m_entries.push_back(std::move(entry));
  m_index.insert(path, std::prev(m_entries.end()));
}

void HotFolderWaits::nudge(Entry& entry, Clock::time_point now) const {
  // A file still settling is looked at every retry interval anyway.
  if (!entry.held) return;
  entry.due = std::min(entry.due, std::max(now, entry.lastLook + m_timing.retry));
}

void HotFolderWaits::folderChanged(Clock::time_point now) {
  for (Entry& entry : m_entries) nudge(entry, now);
}

void HotFolderWaits::finished(const QString& path, Clock::time_point now) {
  const auto known = m_index.constFind(path);
  if (known != m_index.constEnd()) {
    Entry& entry = *known.value();
    entry.finished = true;
    entry.due = now;
    return;
  }
  if (m_finishedEarly.size() >= m_finishedEarlyLimit) {
    for (auto it = m_finishedEarly.begin(); it != m_finishedEarly.end();) {
      it = now - it.value() > kFinishedEarlyLife ? m_finishedEarly.erase(it) : std::next(it);
    }
    // Pruned again only once it has grown as much: thousands of files
    // renamed in at once cost no more than their number.
    m_finishedEarlyLimit = std::max(64, int(m_finishedEarly.size()) * 2);
  }
  m_finishedEarly.insert(path, now);
}

void HotFolderWaits::hold(Entry& entry, bool incomplete, Clock::time_point now) const {
  entry.held = true;
  entry.incomplete = incomplete;
  entry.heldSince = now;
  entry.backOff = m_timing.retry;
  entry.due = now + entry.backOff;
}

bool HotFolderWaits::lookAt(Entry& entry, Clock::time_point now, Outcome& outcome) {
  entry.lastLook = now;
  const app::FileStamp stamp = m_probe.look(entry.path);
  if (!stamp.exists()) {
    outcome.gone.append(entry.path);
    return true;
  }
  if (std::exchange(entry.finished, false)) {
    // Finished by its writer: no quiet time to wait. One that does not read
    // as a complete picture now is held, and goes back to settling when it
    // changes, as any other.
    entry.held = false;
    entry.state = stamp;
    entry.seen = true;
    entry.quietSince = now;
    switch (m_probe.read(entry.path)) {
    case Probe::Ready: outcome.ready.append(entry.path); return true;
    case Probe::Unreadable: hold(entry, false, now); return false;
    case Probe::Incomplete: hold(entry, true, now); return false;
    }
    return false;
  }
  if (entry.held) {
    if (stamp.untouchedSince(entry.state)) {
      if (entry.incomplete && now - entry.heldSince >= m_timing.incompleteLimit) {
        qDebug() << "Hot folder file" << entry.path << "stayed incomplete; it is taken as it is";
        outcome.ready.append(entry.path);
        return true;
      }
      entry.backOff = std::min<Clock::duration>(entry.backOff * 2, m_timing.longestLook);
      entry.due = now + entry.backOff;
      if (entry.incomplete) entry.due = std::min(entry.due, entry.heldSince + m_timing.incompleteLimit);
      return false;
    }
    // Written to again: it settles anew.
    entry.held = false;
    entry.seen = false;
  }
  if (!entry.seen || !stamp.untouchedSince(entry.state)) {
    // A file that was already quiet when first seen (it lay in the folder
    // before the watch began, or was renamed in long after it was written)
    // need not wait again; a time in the future, from another machine's
    // clock, earns nothing.
    const auto quiet = std::clamp(m_probe.untouchedFor(stamp), std::chrono::milliseconds(0), m_timing.settle);
    entry.quietSince = now - quiet;
    entry.state = stamp;
    entry.seen = true;
  }
  if (now - entry.quietSince < m_timing.settle) {
    entry.due = std::min(now + m_timing.retry, entry.quietSince + m_timing.settle);
    return false;
  }
  switch (m_probe.read(entry.path)) {
  case Probe::Ready: outcome.ready.append(entry.path); return true;
  case Probe::Unreadable: hold(entry, false, now); return false;
  case Probe::Incomplete: hold(entry, true, now); return false;
  }
  return false;
}

HotFolderWaits::Outcome HotFolderWaits::step(Clock::time_point now, const std::function<bool()>& interrupted) {
  Outcome outcome;
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    if (it->due > now) {
      ++it;
      continue;
    }
    if (interrupted && interrupted()) break;
    if (lookAt(*it, now, outcome)) {
      m_index.remove(it->path);
      it = m_entries.erase(it);
    } else {
      ++it;
    }
  }
  return outcome;
}

std::optional<HotFolderWaits::Clock::time_point> HotFolderWaits::nextLook() const {
  std::optional<Clock::time_point> next;
  for (const Entry& entry : m_entries) {
    if (!next || entry.due < *next) next = entry.due;
  }
  return next;
}

void HotFolderWaits::clear() {
  m_index.clear();
  m_entries.clear();
  m_finishedEarly.clear();
}

}  // namespace mtr::ui::common
