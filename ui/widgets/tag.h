#pragma once

#include <QObject>
#include <QVariant>

namespace vellum::ui {

// A control's Tag: a number that marks a role (1 on Button1: a job runs; 1 on an about panel
// label: centred at creation). Kept as the control's "Tag" property; 0 when never set.
inline int Tag(const QObject* control) {
    return control->property("Tag").toInt();
}

inline void SetTag(QObject* control, int tag) {
    control->setProperty("Tag", tag);
}

}  // namespace vellum::ui
