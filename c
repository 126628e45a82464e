reload-threads 6
