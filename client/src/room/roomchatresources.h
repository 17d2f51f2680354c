#pragma once

// Registers the pictures of the classroom's chat, file exchange, volume controls and load overlay
// (and the client's common resources). Safe to call repeatedly.
void zvInitRoomChatResources();
