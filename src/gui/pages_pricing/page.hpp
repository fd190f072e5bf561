// The subscription page: the plans from the pricing call (through the
// ten-minute cache), the selection, and the payment link opened in the
// desktop browser. The page is built once and kept; whoever places it in the
// window drives it through this API and answers its Host.
//
// Threads: construct, destroy, Open, ShowPricingContext and RetranslateUi on
// the UI thread. RefreshPricing, SelectPlan and StartPayment may be called
// from any thread (the page's buttons call them from their background tap
// tasks); they touch widgets only through posted steps. Network requests and
// the token read run on the page's task group, never on the UI thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "api/client.hpp"
#include "api/records.hpp"
#include "base/error.hpp"
#include "gui/custom/dispatch.hpp"
#include "gui/pricing/cache.hpp"
#include "gui/pricing/page_model.hpp"
#include "gui/pricing/payment_flow.hpp"

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace korvane::base {
class TaskGroup;
}

namespace korvane::custom {
class Button;
}

namespace korvane::pricingpage {

class FitTitle;
class Panel;

// What the page needs from the application. Every member may be empty; an
// empty getter reads as "unavailable".
struct Host {
  // The signed-in account's user name; empty when there is none. Any thread;
  // must answer from memory (it is also read on the UI thread).
  std::function<std::string()> Username;
  // The signed-in account's current profile; none means no subscription
  // yet (a purchase). Any thread; from memory.
  std::function<std::optional<api::ProfileData>()> Profile;
  // The account's API token. Called only on the page's background tasks (it
  // may read the keyring).
  std::function<base::Result<std::string>()> Token;
  // A fresh backend client (base address, 10 s HTTP limit) per request. Any
  // thread.
  std::function<api::Client()> MakeClient;
  // Opens a validated https payment link through the desktop's URL handler;
  // true when it was handed over. Must not log the link. UI thread.
  std::function<bool(const std::string& url)> OpenURL;
  // The Back button: fade back to the dashboard. UI thread.
  std::function<void()> Back;
  // A pricing refresh was answered 401 while the page is visible (or being
  // opened): show the login page and hide this one. UI thread.
  std::function<void()> SessionExpired;
};

struct Options {
  // The plan list cache; null uses the process-wide one.
  std::shared_ptr<pricing::PricingCache> Cache;
  // The group the requests run on; null makes one of the page's own, closed
  // when the page is destroyed. A group handed in must be closed before the
  // Host's callees go away.
  std::shared_ptr<base::TaskGroup> Tasks;
};

inline constexpr std::chrono::seconds kPricingDeadline{12};
inline constexpr std::chrono::seconds kPaymentDeadline{20};

// The process-wide plan list cache. Any thread.
std::shared_ptr<pricing::PricingCache> processPricingCache();

// The user name (trimmed) and what the user may do right now.
struct PaymentContext {
  std::string Username;
  pricing::PaymentAction Action = pricing::PaymentAction::None;
  bool HasUsername() const { return !Username.empty(); }
};
PaymentContext paymentContextNow(const Host& host, std::chrono::system_clock::time_point now);

class PricingPage : public QWidget {
 public:
  explicit PricingPage(Host host, Options options = {}, QWidget* parent = nullptr);
  ~PricingPage() override;
  PricingPage(const PricingPage&) = delete;
  PricingPage& operator=(const PricingPage&) = delete;

  // Opening the page, as the host starts to fade to it: takes the current
  // user and profile, then refreshes the plans without forcing (a list under
  // ten minutes old is shown with no request). Until the page is shown it
  // counts as shown, so a 401 that beats the fade still ends the session.
  // UI thread.
  void Open();
  // Reads the user name and profile again and updates the page. UI thread.
  void ShowPricingContext();
  // Loads the plans; force (Retry) always requests. Any thread.
  void RefreshPricing(bool force);
  // Selects a listed plan; ignored while renewal is not due. Any thread.
  void SelectPlan(const std::string& planID);
  // The action button: one payment request at a time; a press while one runs
  // does nothing. Any thread.
  void StartPayment();
  // The language changed: texts, alignments and sides follow it. UI thread.
  void RetranslateUi();

  // For the host and tests. Any thread.
  const pricing::PageModel& Model() const { return state_->model; }
  bool PaymentRunning() const { return state_->gate.Started(); }

  // Object names of the parts, for tests and accessibility.
  static constexpr const char* kStatusName = "pricingStatus";
  static constexpr const char* kSubtitleName = "pricingSubtitle";
  static constexpr const char* kNoticeName = "pricingNotice";
  static constexpr const char* kPlansCardName = "pricingPlansCard";
  static constexpr const char* kActionName = "pricingAction";
  static constexpr const char* kRetryName = "pricingRetry";
  static constexpr const char* kBackName = "pricingBack";

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct State {
    Host host;
    std::shared_ptr<pricing::PricingCache> cache;
    pricing::PageModel model;
    pricing::PaymentGate gate;
  };

  static void startPayment(const std::shared_ptr<State>& state, const std::shared_ptr<base::TaskGroup>& tasks,
                           const custom::UIRef<PricingPage>& self);
  static void selectPlan(const std::shared_ptr<State>& state, const custom::UIRef<PricingPage>& self,
                         const std::string& planID);
  void build();
  void applySides();
  void beginRefresh(bool force);
  void finishRefresh(const base::Result<pricing::Plans>& result);
  void setItems(const pricing::Plans& plans);
  void setContext(const PaymentContext& context);
  void setStatus(pricing::StatusLine status);
  void rebuildRows(const std::string& selectedID);
  void refreshRows();
  void updateControls();
  void renderStatus();

  std::shared_ptr<State> state_;
  std::shared_ptr<base::TaskGroup> tasks_;
  bool ownsTasks_ = false;
  bool opening_ = false;  // Open ran and the page has not been shown since
  custom::UIRef<PricingPage> self_;

  Panel* headerFrame_ = nullptr;
  QHBoxLayout* titleRow_ = nullptr;
  FitTitle* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QLabel* status_ = nullptr;
  QWidget* noticeFrame_ = nullptr;
  QHBoxLayout* noticeRow_ = nullptr;
  QLabel* noticeTitle_ = nullptr;
  QLabel* noticeBody_ = nullptr;
  Panel* plansCard_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* itemsBox_ = nullptr;
  // What itemsBox_ holds: the rows, built for these plans in this language.
  std::vector<QWidget*> shownRows_;
  pricing::Plans shownPlans_;
  std::string shownLanguage_;
  custom::Button* retryBtn_ = nullptr;
  custom::Button* actionBtn_ = nullptr;
  custom::Button* backBtn_ = nullptr;
};

}  // namespace korvane::pricingpage
