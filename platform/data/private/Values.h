// Between the engine's values and QVariant, the data layer's values: one conversion each way.
// Private to the data layer.
#pragma once

#include "common/Value.h"

#include <QVariant>

// NULL as an invalid QVariant, integers as qlonglong, reals as double, text as QString, binary
// values as QByteArray.
QVariant toVariant(const engine::Value &value);
// The other way; a date as ISO text, anything else that is not a number or bytes as its text.
engine::Value toValue(const QVariant &value);
