#pragma once
// UNO types and helpers for the office layer's own .cpp files; nothing else includes
// this (the generated API headers stay inside the office layer).
#include "platform/office/OfficeProcess.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XDispatchHelper.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/uno/Sequence.hxx>
#include <rtl/ustring.hxx>

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

namespace office::uno {

namespace css = ::com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

inline OUString ou(const QString& text)
{
    return OUString(reinterpret_cast<const sal_Unicode*>(text.utf16()), text.size());
}
inline QString qs(const OUString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getStr()), text.getLength());
}
inline OUString ascii(const char* text) { return OUString::createFromAscii(text); }

css::beans::PropertyValue prop(const char* name, const Any& value);
Sequence<css::beans::PropertyValue> props(std::initializer_list<css::beans::PropertyValue> list);

// The running office's context and desktop; OfficeProcess::ensureRunning() first.
Reference<css::uno::XComponentContext> context();
Reference<css::frame::XDesktop2> desktop();
Reference<css::frame::XDispatchHelper> dispatchHelper();
Reference<css::uno::XInterface> createService(const char* name);

// An object of the running office made once by make and kept until the connection goes,
// for objects whose end the office does not guard: the office ends an object when its
// last reference is released, on the thread that takes releases and without its lock,
// while its own main loop goes on. Calc's search and replace descriptors are such: each
// carries a search item, one of the office's configuration items, whose end takes it out
// of the office's list of them unguarded; racing the office's own work on that list it
// corrupts the office's memory, and the office dies or hangs at a later call. Kept, they
// end only with the office.
Reference<css::uno::XInterface> keptObject(const char* key, const std::function<Reference<css::uno::XInterface>()>& make);

// "file:///…" of a local file name (already a URL: unchanged).
OUString fileUrl(const QString& fileName);

// A document loaded into a hidden frame: from a template file as a new untitled
// document (no lock on the template, editable) or a new empty one of a factory URL.
Reference<css::lang::XComponent> loadHidden(const OUString& url, bool asTemplate);

// Runs a UNO command on the frame of the document's current controller.
void dispatch(const Reference<css::frame::XModel>& model, const char* command,
              const Sequence<css::beans::PropertyValue>& arguments = {});

// Arms the watchdog for the calls in its scope (nested scopes share the outer deadline).
class CallScope {
public:
    CallScope();
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    bool m_outer = false;
};

// Whether the office is gone (its process died or the watchdog ended it): a UNO failure
// then is no refused operation.
bool officeLost();
// The user's message for a lost office.
QString lostOfficeText();
// Why a file the office would not open was not opened, in the program's words; what
// stands for the kind it was to be ("текстовий документ").
QString unreadableFileText(const QString& kind);

// Runs work under a call scope. A lost office becomes OfficeError; any other UNO failure
// gives false (the operation was refused), as the wrappers report it.
bool attempt(const std::function<void()>& work, QString* error = nullptr);
// The same, but every UNO failure becomes an OfficeError (the operations whose callers
// must learn of a failure).
void strict(const std::function<void()>& work);

// Values between Qt and UNO.
Any toAny(const QVariant& value);
QVariant fromAny(const Any& value);

} // namespace office::uno
