#pragma once

#include <glib.h>

namespace modaro::print {

// Brings the print dialog in front of other applications once it appears: every 0.12 s
// it looks for the modal window (else the first visible one), keeps it above others and
// presents it, then stops. Later windows (alerts of the dialog) are left alone.
class FrontRaiser {
public:
    FrontRaiser();
    ~FrontRaiser();
    FrontRaiser(const FrontRaiser&) = delete;
    FrontRaiser& operator=(const FrontRaiser&) = delete;

private:
    static gboolean tick(gpointer self);
    guint source_ = 0;
};

} // namespace modaro::print
