// The engine and its event dispatcher of the process's EngineOwner (aveowner.h), made on first use.
#pragma once

namespace ave {

class Engine;
class EventDispatcher;

EventDispatcher& ownedDispatcher();
Engine& ownedEngine();

}  // namespace ave
