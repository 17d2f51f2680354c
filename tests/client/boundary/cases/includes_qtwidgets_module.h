// The module spelling of a widget header, which the base library's include paths would let through.
#pragma once
#include <QtWidgets/QPushButton>
