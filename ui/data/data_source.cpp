/*
 * Fans one dataset's events out to registered listeners and gives them a guarded way to change it.
 * The dataset reaches notify() through a subscription that setDataSet() replaces, and notify()
 * calls the listeners by id. A Link removes its listener on destruction, and a shared alive flag
 * lets it outlive the data source.
 */
#include "ui/data/data_source.h"

#include <utility>
#include <vector>

#include "ui/handler_guard.h"

namespace ui {

DataSource::Link::Link(Link&& other) noexcept
    : source_(std::exchange(other.source_, nullptr)),
      alive_(std::move(other.alive_)),
      id_(std::exchange(other.id_, 0)) {}

DataSource::Link& DataSource::Link::operator=(Link&& other) noexcept {
  if (this != &other) {
    // The registration held so far moves into old, whose destructor removes it; assigning an empty
    // Link therefore just unregisters.
    Link old(std::move(*this));
    source_ = std::exchange(other.source_, nullptr);
    alive_ = std::move(other.alive_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

DataSource::Link::~Link() {
  // Both tests count: notify() can still hold the flag when a listener destroys the source, so the
  // lock may succeed with the flag already false.
  const auto alive = alive_.lock();
  if (source_ != nullptr && alive && *alive) source_->listeners_.erase(id_);
}

DataSource::DataSource(app::DialogService& dialogs, app::ClientDataSet* dataSet)
    : dialogs_(dialogs) {
  setDataSet(dataSet);
}

DataSource::~DataSource() {
  *alive_ = false;
}

void DataSource::setDataSet(app::ClientDataSet* dataSet) {
  subscription_ = {};
  dataSet_ = dataSet;
  if (dataSet_ != nullptr) {
    subscription_ = dataSet_->subscribe(
        [this](app::DataEvent event, const app::Field* changed) { notify(event, changed); });
  }
  notify(app::DataEvent::dataSetChanged, nullptr);
}

bool DataSource::editing() const {
  return dataSet_ != nullptr && (dataSet_->state() == app::TDataSetState::dsEdit ||
                                 dataSet_->state() == app::TDataSetState::dsInsert);
}

app::Field* DataSource::field(const QString& name) const {
  if (!active()) return nullptr;
  app::Field* found = dataSet_->findField(name);
  return found != nullptr && found->hasColumn() ? found : nullptr;
}

DataSource::Link DataSource::listen(Listener listener) {
  Link link;
  link.source_ = this;
  link.alive_ = alive_;
  link.id_ = nextListener_++;
  listeners_.emplace(link.id_, std::move(listener));
  return link;
}

bool DataSource::edit() {
  if (!active()) return false;
  if (editing()) return true;
  return run([this] { dataSet_->edit(); }) && editing();
}

bool DataSource::run(const std::function<void()>& action) {
  return runGuarded(dialogs_, action);
}

void DataSource::notify(app::DataEvent event, const app::Field* changed) {
  // Works on a copy of the ids, since a listener may add or remove links: added ones wait for the
  // next event, removed ones are skipped.
  std::vector<int> ids;
  ids.reserve(listeners_.size());
  for (const auto& entry : listeners_)
    ids.push_back(entry.first);
  const std::weak_ptr<bool> alive = alive_;
  for (const int id : ids) {
    const auto token = alive.lock();
    if (!token || !*token) return;
    auto it = listeners_.find(id);
    if (it == listeners_.end()) continue;
    // A copy, so a listener that drops its own link does not destroy the function being run.
    const Listener listener = it->second;
    listener(event, changed);
  }
}

}  // namespace ui
