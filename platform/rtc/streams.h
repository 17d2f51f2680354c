// Placeholder declarations of the stream classes until they land.
#pragma once
namespace ave {
class PublishStream {};
class PlayStream {};
class CameraPreview {};
class DeviceTest {};
}  // namespace ave
