// The window's own title bar, for Wayland. There the compositor may draw no
// decoration (weston, GNOME), and Qt's stand-in clips a long caption and
// offers maximise and minimise buttons on a window that cannot change size.
// So on Wayland the window asks for no decoration and draws this bar itself:
// the icon, the caption (shortened with an ellipsis only if it cannot fit)
// and a close box; dragging the bar moves the window.
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

#include "platform/window/window_qt_desktop.h"

namespace platform::desktop {
namespace {

constexpr const char* kTitleBarName = "pulsegenTitleBar";

class TitleBar : public QWidget {
 public:
  TitleBar(QWidget* window, std::function<void()> onClose)
      : QWidget(window), onClose_(std::move(onClose)) {
    setObjectName(kTitleBarName);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Midlight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 2, 2);
    row->setSpacing(6);
    icon_ = new QLabel(this);
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("caption"));
    caption_->setTextFormat(Qt::PlainText);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("close"));
    close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close_->setAutoRaise(true);
    close_->setFocusPolicy(Qt::NoFocus);  // out of the controls' Tab walk
    close_->setAccessibleName(QStringLiteral("Close"));
    QObject::connect(close_, &QToolButton::clicked, [this] { onClose_(); });
    row->addWidget(icon_);
    row->addWidget(caption_, 1);
    row->addWidget(close_);
  }

  // Lays the bar out at `width` and shows `caption`, elided only if needed.
  void Show(const QString& caption, const QIcon& icon, int width) {
    const int side = fontMetrics().height();
    icon_->setPixmap(icon.pixmap(side, side));
    close_->setIconSize(QSize(side, side));
    resize(width, sizeHint().height());
    setFixedSize(width, sizeHint().height());
    layout()->activate();
    caption_->setText(
        caption_->fontMetrics().elidedText(caption, Qt::ElideRight, caption_->width()));
    caption_->setToolTip(caption);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && window()->windowHandle() != nullptr)
      window()->windowHandle()->startSystemMove();
  }

 private:
  std::function<void()> onClose_;
  QLabel* icon_ = nullptr;
  QLabel* caption_ = nullptr;
  QToolButton* close_ = nullptr;
};

}  // namespace

bool DrawsOwnTitleBar() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

int AddTitleBar(QWidget* window, int width, std::function<void()> onClose) {
  auto* bar = new TitleBar(window, std::move(onClose));
  bar->Show(window->windowTitle(), window->windowIcon(), width);
  bar->move(0, 0);
  return bar->height();
}

}  // namespace platform::desktop
