// The dispatch target, the count of dispatched actions, and the question box.
#include "ui/Dispatch.h"

#include <QMessageBox>
#include <exception>
#include <new>

#include "rtl/Exception.h"

namespace {
// Not owned, so whoever sets a target must set null before it is destroyed; while null, failures
// are dropped.
TDispatchTarget* target = nullptr;  // not owned
}  // namespace

unsigned long dispatch_detail::serial = 0;

void SetDispatchTarget(TDispatchTarget* t) { target = t; }

void dispatch_detail::Begin() noexcept { ++serial; }

// Call while the exception is being handled, since a target may rethrow it to learn its type; one
// escaping from here ends the program.
void dispatch_detail::Failed(TObject* Sender) noexcept {
    if (target) target->HandleException(Sender);
}

std::string CaughtMessage() {
    try {
        // Rethrows the exception being handled to sort it by type; with none in flight this
        // terminates.
        throw;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return EOutOfMemory::kMessage;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
}

bool ConfirmDialog(const std::string& message) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QString::fromStdString(message),
                    QMessageBox::Ok | QMessageBox::Cancel, target ? target->DialogParent() : nullptr);
    box.setObjectName(QStringLiteral("ConfirmBox"));
    box.setDefaultButton(QMessageBox::Ok);
    // Escape or closing the box counts as Cancel, giving false.
    return box.exec() == QMessageBox::Ok;
}
