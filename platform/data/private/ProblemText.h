// The German text of each problem the engine reports; the data layer's own field checks say the
// same things through it. Private to the data layer: the one place these texts are written.
#pragma once

#include "common/EngineError.h"

#include <QString>
#include <QStringList>

QString problemText(const engine::Problem &problem);
// A record that this program's query window changed (or deleted) while it was edited here.
QString changedInQueryText(bool deleted);
