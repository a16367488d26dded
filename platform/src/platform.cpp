// Placeholder translation unit: the layer's parts live in their own files.
namespace plat {}
