// The serial device, port discovery and sound join this library as they land.
namespace plotwyn {
int PlatformLibraryAnchor() { return 0; }
}  // namespace plotwyn
