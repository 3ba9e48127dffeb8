// The component kinds that settings files may name, each with the factory that makes it.
#pragma once

#include "FormLoader.h"

#include <map>

std::map<QString, FormLoader::Factory> standardComponentKinds();
