#pragma once
// The data source of a form: the link between one client dataset and the grids and bound
// controls that show it. It repeats the dataset's notifications to its controls (also across a
// change of dataset), starts editing when the operator types into a bound control (auto-edit),
// and runs the operator's dataset actions, showing a failure once.

#include <functional>
#include <map>
#include <memory>

#include "app/data/client_dataset.h"
#include "app/routines/dialog_service.h"

namespace ui {

class DataSource {
 public:
  using Listener = std::function<void(app::DataEvent event, const app::Field* field)>;

  // A control's registration; it ends with this object or with the data source.
  class Link {
   public:
    Link() = default;
    Link(Link&& other) noexcept;
    Link& operator=(Link&& other) noexcept;
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

   private:
    friend class DataSource;
    DataSource* source_ = nullptr;
    std::weak_ptr<bool> alive_;
    int id_ = 0;
  };

  explicit DataSource(app::DialogService& dialogs, app::ClientDataSet* dataSet = nullptr);
  ~DataSource();
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;

  // Binds the controls to `dataSet` (null: to nothing); they show it at once.
  void setDataSet(app::ClientDataSet* dataSet);
  app::ClientDataSet* dataSet() const { return dataSet_; }
  bool active() const { return dataSet_ != nullptr && dataSet_->active(); }
  bool editing() const;
  // The field of the bound dataset, or null when there is no such column now.
  app::Field* field(const QString& name) const;

  [[nodiscard]] Link listen(Listener listener);

  // Puts a browsing dataset in edit mode (insert mode when it is empty) for an operator's
  // typing; false when that is not possible (no open dataset, or a refusal already shown).
  bool edit();
  // Runs an operator's action on the dataset through the window-handler guard: a handler's
  // silent refusal stays silent, any other failure is shown once. Answers whether it completed.
  bool run(const std::function<void()>& action);

  app::DialogService& dialogs() const { return dialogs_; }

 private:
  void notify(app::DataEvent event, const app::Field* field);

  app::DialogService& dialogs_;
  app::ClientDataSet* dataSet_ = nullptr;
  app::ClientDataSet::Subscription subscription_;
  std::map<int, Listener> listeners_;
  int nextListener_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui
