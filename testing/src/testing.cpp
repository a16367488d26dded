namespace vltest {}
