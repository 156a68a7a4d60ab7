// Tips computed on demand: a control's tooltip, and the same text as its
// accessible description, from the TipSource it was given.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

#include "platform/window/window_qt_layer.h"

namespace platform {
namespace qt {
namespace {

// The tip of `control` computed now, or an empty text when it has none.
QString TipText(int control) {
  if (control < 0 || control >= kMaxControls) return {};
  const TipSource source = L().tips[static_cast<size_t>(control)];
  return source != nullptr ? ToQt(source()) : QString();
}

// Shows a control's tip when the toolkit asks for a tooltip: the text is
// computed at that moment, not kept up to date.
class TipFilter : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* e) override {
    if (e->type() != QEvent::ToolTip) return false;
    const int control = ControlNumberOf(object);
    const QString text = TipText(control);
    if (text.isEmpty()) return false;
    QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text,
                       static_cast<QWidget*>(object));
    return true;
  }
};

// A label with a tip, as assistive technology sees it: static text named by
// what it shows, described by its tip computed when it is read.
class AccessibleTipLabel : public QAccessibleWidget {
 public:
  explicit AccessibleTipLabel(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
    if (kind == QAccessible::Description) return TipText(ControlNumberOf(widget()));
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* AccessibleFactory(const QString&, QObject* object) {
  auto* label = qobject_cast<QLabel*>(object);
  const int control = ControlNumberOf(label);
  if (control < 0 || L().tips[static_cast<size_t>(control)] == nullptr) return nullptr;
  return new AccessibleTipLabel(label);
}

}  // namespace

QObject* NewTipFilter() { return new TipFilter; }

void InstallAccessibleFactory() { QAccessible::installFactory(AccessibleFactory); }

}  // namespace qt

int ControlSetTipSource(int control, TipSource source) {
  return qt::CallOnMain([control, source] {
    QWidget* w = qt::Control(control);
    if (w == nullptr) return 0;
    qt::Layer& l = qt::L();
    l.tips[static_cast<size_t>(control)] = source;
    w->removeEventFilter(l.tipFilter);
    if (source != nullptr) w->installEventFilter(l.tipFilter);
    // The toolkit resolves (and caches) a widget's accessible interface as
    // soon as it is created; drop that one so the next query meets ours.
    if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(w)) {
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    }
    return 1;
  });
}

int ControlShowTip(int control, int ms) {
  if (ms < 1 || ms > 60'000) return 0;
  return qt::CallOnMain([control, ms] {
    QWidget* w = qt::Control(control);
    const QString text = qt::TipText(control);
    if (w == nullptr || text.isEmpty()) return 0;
    // Below the control's centre, as a tip the pointer raised would stand.
    const QPoint at = w->mapToGlobal(QPoint(w->width() / 2, w->height()));
    QToolTip::showText(at, text, w, QRect(), ms);
    return 1;
  });
}

}  // namespace platform
