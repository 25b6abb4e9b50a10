:setup
 minuts=5
