namespace tallyhouse {}
