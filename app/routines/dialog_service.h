#pragma once
// The one way the application layer talks to the operator: message boxes and input boxes.
// The Qt Widgets implementation lives with the UI; tests script the answers and read the texts.

#include <QString>

#include <deque>
#include <optional>
#include <ostream>
#include <vector>

namespace app {

enum class MessageIcon { none, information, warning, error, question };
enum class MessageButtons { ok, yesNo };
enum class MessageAnswer { ok, yes, no };

// An open-file dialog: default extension (".csv"), filter ("Tabela IBPTax|*.csv"), title and the
// folder it starts in.
struct OpenFileOptions {
  QString defaultExt;
  QString filter;
  QString title;
  QString initialDir;
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  // A message box with `text` under `caption`; answers the button pressed.
  virtual MessageAnswer messageBox(const QString& text, const QString& caption, MessageIcon icon,
                                   MessageButtons buttons) = 0;
  // An input box; nullopt when cancelled.
  virtual std::optional<QString> inputBox(const QString& caption, const QString& prompt,
                                          const QString& defaultValue) = 0;
  // An input box for a text of several lines (a correction letter's); nullopt when cancelled.
  // The default asks it as inputBox does.
  virtual std::optional<QString> textBox(const QString& caption, const QString& prompt,
                                         const QString& defaultValue) {
    return inputBox(caption, prompt, defaultValue);
  }
  // An open-file dialog; the chosen file, nullopt when cancelled (the default: nothing chosen).
  virtual std::optional<QString> openFileName(const OpenFileOptions& options);

  // The plain box of a routine's message (button OK, no icon, the application's title).
  void showMessage(const QString& text);
  // A warning box with OK.
  void warning(const QString& text);
};

// Records every box and answers from a script (OK, then Yes for questions, when the script is
// empty); for tests and for runs without a screen.
class ScriptedDialogService final : public DialogService {
 public:
  struct Shown {
    QString text;
    QString caption;
    MessageIcon icon;
  };

  MessageAnswer messageBox(const QString& text, const QString& caption, MessageIcon icon,
                           MessageButtons buttons) override;
  std::optional<QString> inputBox(const QString& caption, const QString& prompt,
                                  const QString& defaultValue) override;
  // Records the dialog's title; answers the next queued file (nullopt when none is queued).
  std::optional<QString> openFileName(const OpenFileOptions& options) override;

  void queueAnswer(MessageAnswer answer) { answers_.push_back(answer); }
  void queueInput(std::optional<QString> input) { inputs_.push_back(std::move(input)); }
  void queueFileName(std::optional<QString> file) { files_.push_back(std::move(file)); }
  const std::vector<OpenFileOptions>& fileDialogs() const { return fileDialogs_; }
  const std::vector<Shown>& shown() const { return shown_; }
  std::vector<QString> texts() const;

 private:
  std::deque<MessageAnswer> answers_;
  std::deque<std::optional<QString>> inputs_;
  std::deque<std::optional<QString>> files_;
  std::vector<OpenFileOptions> fileDialogs_;
  std::vector<Shown> shown_;
};

// Writes every box's text as a line to `out` and asks nothing (OK; No to a question; an input
// box is cancelled): for a run that must never wait for an operator.
class ConsoleDialogService final : public DialogService {
 public:
  explicit ConsoleDialogService(std::ostream& out) : out_(out) {}
  MessageAnswer messageBox(const QString& text, const QString& caption, MessageIcon icon,
                           MessageButtons buttons) override;
  std::optional<QString> inputBox(const QString& caption, const QString& prompt,
                                  const QString& defaultValue) override;

 private:
  std::ostream& out_;
};

}  // namespace app
