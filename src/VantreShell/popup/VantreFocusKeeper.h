#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QtGlobal>

#include <functional>

// Hides from Qt the focus leaving `window` for a window of the desktop's own (see
// VantrePopupWindowX11::focusOnManagedWindow), so that QApplication, which closes every popup as soon as the
// application turns inactive, keeps the popup; onKept runs from the event loop afterwards, to take the focus
// back. A focus that leaves for another application's window passes through. Install it with
// QCoreApplication::installNativeEventFilter.
class VantreFocusKeeper : public QAbstractNativeEventFilter {
public:
    VantreFocusKeeper(std::function<quintptr()> window, std::function<void()> onKept);
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    std::function<quintptr()> m_window;
    std::function<void()> m_onKept;
};
